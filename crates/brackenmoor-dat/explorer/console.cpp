/*
 * Binds a console to the process's standard streams and reports failures on its error stream. A
 * command's output is buffered, so finish_output has to run after the last write.
 */
#include "console.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "help_text.hpp"

namespace brackenmoor_dat::explorer {

Console Console::standard() {
  return Console{.out = stdout,
                 .err = stderr,
                 .out_is_terminal = isatty(STDOUT_FILENO) == 1,
                 .err_is_terminal = isatty(STDERR_FILENO) == 1,
                 .in = stdin};
}

void report_failure(const Console& console, std::string_view what, std::string_view message) {
  fmt::print(console.err, "{}: {}: {}\n", PROGRAM_NAME, what, message);
}

bool finish_output(const Console& console) {
  // The error flag stays set after a failed write, so an earlier loss is noticed even when this
  // flush succeeds.
  if (std::fflush(console.out) == 0 && std::ferror(console.out) == 0) return true;
  report_failure(console, "writing to standard output", std::strerror(errno));
  return false;
}

}  // namespace brackenmoor_dat::explorer
