/*
 * Connects the pieces of a check run: run parses the arguments, then prints the usage text, lists
 * the selected checks or runs them, and turns the result into an exit status. run_selection fixes
 * the order, the thread count and the report settings before the first line is written. run_main
 * supplies the real streams and ends the process when the status is not 0.
 */
#include <check_runner/main.hpp>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include <check_runner/command_line.hpp>
#include <check_runner/output_capture.hpp>

#include "report.hpp"
#include "run_loop.hpp"
#include "selection.hpp"
#include "shuffle.hpp"
#include "standard_output.hpp"

namespace check_runner {
namespace {

// The value of an environment variable, if set.
std::optional<std::string_view> environment_value(std::string_view name) {
  // getenv needs a terminated string, which a string_view does not promise, hence the copy. The
  // view returned below points into the environment itself and holds only while that variable is
  // left unchanged.
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) {
    return std::nullopt;
  }
  return std::string_view(value);
}

// hardware_concurrency may return 0 when the number is unknown, and a run needs at least one
// thread.
std::size_t default_thread_count() { return std::max(1U, std::thread::hardware_concurrency()); }

// Whether the result words are coloured: always, never, or (auto) on a
// terminal when NO_COLOR is unset or empty and the checks' output is collected,
// so that it cannot break into a coloured word.
bool use_color(const RunOptions& options, bool out_is_terminal) {
  switch (options.color) {
    case ColorChoice::Always: return true;
    case ColorChoice::Never: return false;
    case ColorChoice::Auto: break;
  }
  return out_is_terminal && options.capture && environment_value("NO_COLOR").value_or("").empty();
}

// Runs the selected checks and writes their report; true when none failed.
bool run_selection(Selection selection, const RunOptions& options, std::ostream& out,
                   bool out_is_terminal) {
  // A seed given by the user is enough to shuffle, even without --shuffle, and takes precedence
  // over the clock.
  std::optional<std::uint64_t> shuffle_seed = options.shuffle_seed;
  if (!shuffle_seed.has_value() && options.shuffle) {
    shuffle_seed = seed_from_clock();
  }
  // Shuffling comes before run_started, which also receives the seed, so a drawn order can be
  // repeated with --shuffle-seed.
  if (shuffle_seed.has_value()) {
    shuffle_checks(selection.checks, *shuffle_seed);
  }
  const std::size_t thread_count = options.thread_count.value_or(default_thread_count());
  const ReportSettings settings{
      .format = options.format,
      .show_output = options.show_output,
      .colored = use_color(options, out_is_terminal),
      .report_time = options.report_time,
      .one_at_a_time = thread_count == 1,
  };
  const auto report = make_report_writer(out, settings);
  {
    // The output lock covers this one call and is released before run_checks begins; the closing
    // report takes it again.
    const std::scoped_lock hold(output_lock());
    report->run_started(selection.checks.size(), shuffle_seed);
  }
  // Selection and shuffling are already done, so the reported time covers just the run.
  const auto started = std::chrono::steady_clock::now();
  const std::vector<CheckOutcome> outcomes =
      run_checks(selection.checks, thread_count, options.capture, *report, out);
  {
    const std::scoped_lock hold(output_lock());
    report->run_finished(outcomes, selection.filtered_out,
                         std::chrono::steady_clock::now() - started);
  }
  // Ignored checks do not count against the run, and an empty selection passes.
  return std::ranges::none_of(
      outcomes, [](const CheckOutcome& outcome) { return outcome.status == CheckStatus::Failed; });
}

// Writes "error: {message}" on a line of its own to `err`.
void write_error_line(std::ostream& err, std::string_view message) {
  err << "error: " << message << '\n';
  err.flush();
}

}  // namespace

// The first argument is the program name. Errors go to err, and the status is 0 or
// FAILURE_EXIT_STATUS.
int run(std::span<const CheckDescriptor> registry, std::span<const std::string_view> arguments,
        std::ostream& out, std::ostream& err, const RunContext& context) {
  const std::string_view program =
      arguments.empty() ? std::string_view("checks") : arguments.front();
  // subspan(1) on an empty span is undefined, so an empty argument list is passed on as it is.
  const auto options = parse_command_line(arguments.empty() ? arguments : arguments.subspan(1),
                                          environment_value(THREADS_VARIABLE));
  if (!options.has_value()) {
    write_error_line(err, options.error());
    return FAILURE_EXIT_STATUS;
  }
  std::string_view writing = "listing tests";
  bool passed = true;
  if (options->help) {
    out << usage_text(program, context.program_settings);
    out.flush();
    writing = "writing the usage text";
  } else if (options->list) {
    write_check_list(out, select_checks(registry, *options).checks, options->format);
  } else {
    passed =
        run_selection(select_checks(registry, *options), *options, out, context.out_is_terminal);
  }
  // The stream's state is examined once all writing is over. A report that could not be written
  // fails the run even if the checks passed.
  if (out.fail()) {
    write_error_line(
        err, fmt::format("io error when {}: {}", writing, describe_write_error(write_error(out))));
    return FAILURE_EXIT_STATUS;
  }
  return passed ? 0 : FAILURE_EXIT_STATUS;
}

void run_main(std::span<const CheckDescriptor> registry, int argc, char** argv,
              std::span<const EnvironmentSetting> program_settings) {
  const std::vector<std::string_view> arguments(argv, argv + argc);
  DescriptorBuffer standard_output(STDOUT_FILENO);
  std::ostream out(&standard_output);
  // The new stream writes to the descriptor without going through std::cout, so text still waiting
  // in std::cout has to go out first to keep its place.
  std::cout.flush();
  const RunContext context{.program_settings = program_settings,
                           .out_is_terminal = isatty(STDOUT_FILENO) == 1};
  const int status = run(registry, arguments, out, std::cerr, context);
  // Returns normally on success, leaving the caller to finish. std::exit does not destroy this
  // function's locals, the output buffer among them, so output must have been flushed by now.
  if (status != 0) {
    std::cerr.flush();
    std::exit(status);
  }
}

}  // namespace check_runner
