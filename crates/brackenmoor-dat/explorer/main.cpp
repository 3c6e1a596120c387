// brackenmoor-dat: looks inside the game's data archives. Parses the command
// line, runs one subcommand and ends with its exit status.
#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <span>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "command_line.hpp"
#include "console.hpp"
#include "help_text.hpp"

namespace brackenmoor_dat::explorer {
namespace {

int report_usage_error(const UsageError& error, const Console& console) {
  fmt::print(console.err, "{}: {}\n", PROGRAM_NAME, error.message);
  if (error.command != nullptr) {
    fmt::print(console.err, "Try '{} {} --help'.\n", PROGRAM_NAME, error.command->name);
  } else {
    fmt::print(console.err, "Try '{} --help'.\n", PROGRAM_NAME);
  }
  return EXIT_USAGE;
}

int run(const Invocation& invocation, const Console& console) {
  return std::visit(
      [&](const auto& request) -> int {
        using Request = std::decay_t<decltype(request)>;
        if constexpr (std::is_same_v<Request, HelpRequest>) {
          fmt::print(console.out, "{}", help_text(request.command));
          return EXIT_OK;
        } else if constexpr (std::is_same_v<Request, VersionRequest>) {
          fmt::print(console.out, "{}\n", version_line(brackenmoor_dat::version()));
          return EXIT_OK;
        } else {
          return request.command->run(request.arguments, console);
        }
      },
      invocation);
}

// Writes "brackenmoor-dat: running <subcommand>: out of memory" without
// asking for memory.
void report_out_of_memory(const Console& console, std::span<const std::string_view> arguments) {
  std::fwrite(PROGRAM_NAME.data(), 1, PROGRAM_NAME.size(), console.err);
  if (!arguments.empty()) {
    std::fputs(": running ", console.err);
    std::fwrite(arguments.front().data(), 1, arguments.front().size(), console.err);
  }
  std::fputs(": out of memory\n", console.err);
}

// The exit status of a run that failed outside the command's own reporting:
// the command's failure status, or EXIT_FAILED for help and the version.
int failure_status(const Invocation& invocation) {
  const auto* command = std::get_if<CommandInvocation>(&invocation);
  return command == nullptr ? EXIT_FAILED : command->command->failure_status;
}

int main_with_arguments(int argc, char** argv) {
  // A write past the file size limit fails with EFBIG, reported for its file,
  // instead of killing the process without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  const Console console = Console::standard();
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const auto invocation = parse_command_line(arguments);
  if (!invocation) return report_usage_error(invocation.error(), console);
  const int failed = failure_status(*invocation);
  int status = failed;
  try {
    status = run(*invocation, console);
  } catch (const std::bad_alloc&) {
    report_out_of_memory(console, arguments);
    return failed;
  } catch (const std::system_error& error) {
    // fmt reports a failed write to a stream this way.
    report_failure(console, "writing output", error.what());
    return failed;
  } catch (const std::exception& error) {
    report_failure(console, "unexpected failure", error.what());
    return failed;
  }
  if (!finish_output(console)) return failed;
  return status;
}

}  // namespace
}  // namespace brackenmoor_dat::explorer

int main(int argc, char** argv) {
  return brackenmoor_dat::explorer::main_with_arguments(argc, argv);
}
