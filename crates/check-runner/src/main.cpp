#include <check_runner/main.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <check_runner/command_line.hpp>
#include <check_runner/output_capture.hpp>
#include <check_runner/report.hpp>
#include <check_runner/run_loop.hpp>
#include <check_runner/selection.hpp>

namespace check_runner {
namespace {

// The value of the thread-count variable, if set.
std::optional<std::string_view> threads_from_environment() {
  const char* value = std::getenv(std::string(THREADS_VARIABLE).c_str());
  if (value == nullptr) {
    return std::nullopt;
  }
  return std::string_view(value);
}

std::size_t default_thread_count() { return std::max(1U, std::thread::hardware_concurrency()); }

}  // namespace

int run(std::span<const CheckDescriptor> registry, std::span<const std::string_view> arguments, std::ostream& out,
        std::ostream& err) {
  const std::string_view program = arguments.empty() ? std::string_view("checks") : arguments.front();
  const auto options = parse_command_line(arguments.empty() ? arguments : arguments.subspan(1),
                                          threads_from_environment());
  if (!options.has_value()) {
    err << "error: " << options.error() << '\n';
    err.flush();
    return FAILURE_EXIT_STATUS;
  }
  if (options->help) {
    out << usage_text(program);
    out.flush();
    return 0;
  }
  const Selection selection = select_checks(registry, *options);
  if (options->list) {
    write_check_list(out, selection.checks, options->quiet);
    return 0;
  }

  const auto report = make_report_writer(out, options->quiet, options->show_output);
  {
    const std::scoped_lock hold(output_lock());
    report->run_started(selection.checks.size());
  }
  const auto started = std::chrono::steady_clock::now();
  const std::vector<CheckOutcome> outcomes = run_checks(
      selection.checks, options->thread_count.value_or(default_thread_count()), options->capture, *report, out);
  {
    const std::scoped_lock hold(output_lock());
    report->run_finished(outcomes, selection.filtered_out, std::chrono::steady_clock::now() - started);
  }
  const bool any_failed = std::ranges::any_of(
      outcomes, [](const CheckOutcome& outcome) { return outcome.status == CheckStatus::Failed; });
  return any_failed ? FAILURE_EXIT_STATUS : 0;
}

void run_main(std::span<const CheckDescriptor> registry, int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv, argv + argc);
  const int status = run(registry, arguments, std::cout, std::cerr);
  if (status != 0) {
    std::cout.flush();
    std::cerr.flush();
    std::exit(status);
  }
}

}  // namespace check_runner
