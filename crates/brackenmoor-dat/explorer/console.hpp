// Console: where a subcommand writes its output and its messages, and how it
// reports a failure there in the program's one-line form.
#pragma once

#include <cstdio>
#include <string_view>

namespace brackenmoor_dat::explorer {

// The program's exit statuses.
inline constexpr int EXIT_OK = 0;
// Something failed: the archive, a file, the output.
inline constexpr int EXIT_FAILED = 1;
// The command line cannot be run.
inline constexpr int EXIT_USAGE = 2;

// The streams a subcommand writes to, and whether each is a terminal, and
// the stream it reads when asked to read standard input.
struct Console {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  bool out_is_terminal = false;
  bool err_is_terminal = false;
  std::FILE* in = stdin;

  // Standard input, output and error, asking the system which are terminals.
  static Console standard();
};

// Writes "brackenmoor-dat: <what>: <message>" and a line break to the error stream.
void report_failure(const Console& console, std::string_view what, std::string_view message);

// Flushes the output stream; when that or an earlier write to it failed,
// reports "brackenmoor-dat: writing to standard output: <reason>" and returns false.
bool finish_output(const Console& console);

}  // namespace brackenmoor_dat::explorer
