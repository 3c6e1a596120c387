// The runner's entry: a program's main hands its registry and command line to
// run_main and does nothing else.
#pragma once

#include <ostream>
#include <span>
#include <string_view>

#include <check_runner/check.hpp>
#include <check_runner/command_line.hpp>

namespace check_runner {

// Exit status of a run in which a selected check failed, the command line was
// bad or the report could not be written.
inline constexpr int FAILURE_EXIT_STATUS = 101;

// What a run knows of its surroundings beyond the command line.
struct RunContext {
  std::span<const EnvironmentSetting> program_settings =
      {};                        // listed by --help after the runner's own
  bool out_is_terminal = false;  // whether --color auto colours the report
};

// Runs the registry under the command line `arguments` (the program name first,
// then the options and filters, as in argv), writing the report to `out` and
// errors to `err`. Returns 0, or FAILURE_EXIT_STATUS when a selected check
// failed, the command line was bad or `out` failed (then with one line on `err`).
// Reads CHECK_RUNNER_THREADS and NO_COLOR.
int run(std::span<const CheckDescriptor> registry, std::span<const std::string_view> arguments,
        std::ostream& out, std::ostream& err, const RunContext& context = {});

// Runs the registry under the process's command line, reporting to standard
// output; --help also lists `program_settings`. Returns when the run succeeded;
// otherwise flushes and ends the process with FAILURE_EXIT_STATUS.
void run_main(std::span<const CheckDescriptor> registry, int argc, char** argv,
              std::span<const EnvironmentSetting> program_settings = {});

}  // namespace check_runner
