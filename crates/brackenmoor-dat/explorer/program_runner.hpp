// Test support: runs the brackenmoor-dat program as a child process and
// captures what it writes and how it ends.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace brackenmoor_dat::explorer::testing {

// Where the child's standard output and standard error go: captured through
// files, or through a pseudo-terminal so that the child sees a terminal.
struct RunOptions {
  bool out_on_terminal = false;
  bool err_on_terminal = false;
  // When set, standard output goes to this file instead (e.g. /dev/full).
  std::filesystem::path out_file{};
};

// How a run ended: the exit status (-1 when killed by a signal) and the bytes
// written to each stream.
struct ProgramResult {
  int exit_status = -1;
  std::string out;
  std::string err;
};

// Runs `program` with `arguments`, standard input from /dev/null, and waits
// for it. Throws std::runtime_error when the child cannot be started.
ProgramResult run_program(const std::filesystem::path& program,
                          const std::vector<std::string>& arguments, const RunOptions& options = {});

}  // namespace brackenmoor_dat::explorer::testing
