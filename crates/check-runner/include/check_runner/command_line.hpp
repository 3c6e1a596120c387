// The runner's command line: name filters and options, parsed into RunOptions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace check_runner {

// The environment variable that gives the default number of checks run at once.
inline constexpr std::string_view THREADS_VARIABLE = "CHECK_RUNNER_THREADS";

// Which checks marked ignored run.
enum class IgnoredChecks {
  Skip,     // ignored checks are reported "ignored" without running (the default)
  Only,     // only ignored checks run; the others count as filtered out (--ignored)
  Include,  // ignored checks run like the others (--include-ignored)
};

// How the report is written; in the order --format names them.
enum class ReportFormat {
  Pretty,  // one line per check (the default)
  Terse,   // one character per check (-q)
  Json,    // one JSON object per event, one per line
  Junit,   // one JUnit XML document, written when the run ends
};

// Whether the result words of the report are coloured; in the order --color
// names them.
enum class ColorChoice {
  Auto,  // when standard output is a terminal, NO_COLOR is unset or empty and output is collected
  Always,
  Never,
};

// An environment setting that the program reads, described by --help.
struct EnvironmentSetting {
  std::string_view name;
  std::string_view meaning;
};

// One option the runner accepts. Its parser and its usage text read the one
// table of them (runner_options), as do the manual page and the completion
// script a program makes of it.
struct RunnerOption {
  // Its name after "--"; empty when it has only a letter.
  std::string_view long_name = {};
  // Its letter after "-", or '\0'.
  char short_name = '\0';
  // Whether it takes a value: --name VALUE, --name=VALUE, -L VALUE or -LVALUE.
  bool takes_value = false;
  // Whether it may be given again.
  bool repeatable = false;
  // What its value is called in help, when its values are no fixed set.
  std::string_view value_name = {};
  // The values it takes, when they are a fixed set.
  std::span<const std::string_view> choices = {};
  // What it does, in a line.
  std::string_view help = {};
};

// Every option of the runner, in the order its usage text lists them.
std::span<const RunnerOption> runner_options() noexcept;

// How the value of `option` shows in help: its value_name, or its choices
// joined by '|' ("pretty|terse|json|junit"); empty when it takes none.
std::string value_label(const RunnerOption& option);

// The environment settings the runner itself reads (THREADS_VARIABLE and
// NO_COLOR), in the order its usage text lists them.
std::span<const EnvironmentSetting> runner_environment() noexcept;

// Everything the command line asks of a run.
struct RunOptions {
  std::vector<std::string>
      filters;  // a check is selected when its name contains any (all when empty)
  std::vector<std::string> skips;  // a check whose name contains any is not selected
  bool exact = false;              // filters and skips must equal the full name
  IgnoredChecks ignored = IgnoredChecks::Skip;
  std::optional<std::size_t> thread_count;  // checks run at once; unset: one per processor
  bool capture = true;       // collect each check's output instead of printing it at once
  bool show_output = false;  // also show the collected output of passing checks
  bool list = false;         // list the selected checks instead of running them
  ReportFormat format = ReportFormat::Pretty;  // -q is --format terse
  ColorChoice color = ColorChoice::Auto;
  bool report_time = false;  // show each check's own time
  bool shuffle = false;      // run in an order drawn from a seed taken from the clock
  std::optional<std::uint64_t> shuffle_seed;  // run in an order drawn from this seed
  bool help = false;                          // print the usage text instead of running
};

// Parses the arguments that follow the program name. `threads_from_environment`
// is the value of THREADS_VARIABLE, if set; --test-threads overrides it, and
// neither --help nor --list reads it. Errors are the message the runner prints
// after "error: ".
std::expected<RunOptions, std::string> parse_command_line(
    std::span<const std::string_view> arguments,
    std::optional<std::string_view> threads_from_environment);

// The text printed for --help, naming `program` in its usage line and listing
// the runner's environment settings, then `program_settings`.
std::string usage_text(std::string_view program,
                       std::span<const EnvironmentSetting> program_settings = {});

}  // namespace check_runner
