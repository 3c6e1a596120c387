// The runner's entry: a program's main hands its registry and command line to
// run_main and does nothing else.
#pragma once

#include <ostream>
#include <span>
#include <string_view>

#include <check_runner/check.hpp>

namespace check_runner {

// Exit status of a run in which a selected check failed or the command line was bad.
inline constexpr int FAILURE_EXIT_STATUS = 101;

// Runs the registry under the command line `arguments` (the program name first,
// then the options and filters, as in argv), writing the report to `out` and
// command-line errors to `err`. Returns 0, or FAILURE_EXIT_STATUS when a selected
// check failed or the command line was bad. Reads CHECK_RUNNER_THREADS.
int run(std::span<const CheckDescriptor> registry, std::span<const std::string_view> arguments, std::ostream& out,
        std::ostream& err);

// Runs the registry under the process's command line, reporting to standard
// output. Returns when no selected check failed; otherwise flushes and ends the
// process with FAILURE_EXIT_STATUS.
void run_main(std::span<const CheckDescriptor> registry, int argc, char** argv);

}  // namespace check_runner
