// Running a program as a child process for end-to-end tests: standard input
// from /dev/null or a file, standard output and standard error captured, or shown to the
// child as a terminal, and an inherited or chosen environment.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace brackenmoor_dat::testing {

// Where the child's standard output and standard error go, and what
// environment it sees.
struct RunOptions {
  // Standard output and standard error go to a pseudo-terminal, so that the
  // child sees a terminal; both then capture everything the terminal received.
  bool out_on_terminal = false;
  bool err_on_terminal = false;
  // When set, standard output goes to this file instead (e.g. /dev/full) and
  // nothing of it is captured.
  std::filesystem::path out_file{};
  // When set, standard input comes from this file instead of /dev/null.
  std::filesystem::path in_file{};
  // Exactly these variables ("NAME=value"); when unset, this process's own.
  std::optional<std::vector<std::string>> environment{};
  // When set, a child still running after this long is killed (SIGKILL) and
  // the run reports that it timed out.
  std::optional<std::chrono::milliseconds> time_limit{};
  // When `signal` is not 0, it is sent to the child once `when` returns true;
  // `when` is asked every few milliseconds while the child runs (no `when`: at
  // once).
  int signal = 0;
  std::function<bool()> when{};
};

// How a child process ended and what it wrote.
struct ProgramRun {
  // The exit status, or 128 + the signal number when a signal ended it.
  int exit_status = 0;
  std::string standard_output;
  std::string standard_error;
  // The child outlived the time limit and was killed.
  bool timed_out = false;
  // The signal of RunOptions was sent.
  bool signalled = false;
};

// Runs `program` with `arguments` (after the program name) as `options` say,
// waits for it, and returns what it wrote. Fails when the process cannot be
// started or waited for, or its output cannot be read back.
std::expected<ProgramRun, std::string> run_program(const std::filesystem::path& program,
                                                   std::span<const std::string> arguments,
                                                   const RunOptions& options = {});

}  // namespace brackenmoor_dat::testing
