// Running a program as a child process for end-to-end tests: a chosen
// environment, no standard input, standard output and standard error captured.
#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace audit_testing {

// How a child process ended and what it wrote.
struct ProgramRun {
  // The exit status, or 128 + the signal number when a signal ended it.
  int exit_status = 0;
  std::string standard_output;
  std::string standard_error;
};

// Runs `program` with `arguments` (after the program name) and exactly the
// variables of `environment` ("NAME=value"), waits for it, and returns what it
// wrote. Fails when the process cannot be started or waited for.
std::expected<ProgramRun, std::string> run_program(const std::filesystem::path& program,
                                                   std::span<const std::string> arguments,
                                                   std::span<const std::string> environment);

}  // namespace audit_testing
