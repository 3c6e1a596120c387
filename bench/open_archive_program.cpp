// Opens the archive named by its one argument, then prints its own peak
// resident set in KiB (VmHWM) on standard output and exits: 0 when the archive
// opened, 1 when not. Without an argument it only prints and exits, having
// loaded the same libraries: the empty C++ program whose peak the opening's
// is counted above.
#include <cstdio>
#include <cstring>

#include <brackenmoor_dat/brackenmoor_dat.hpp>

namespace {

// The VmHWM line of /proc/self/status, or nothing when it cannot be read.
void print_peak_resident_set() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return;
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) std::fputs(line + 6, stdout);
  }
  std::fclose(status);
}

}  // namespace

int main(int argument_count, char** arguments) {
  const bool opened =
      argument_count < 2 || brackenmoor_dat::DatDatabase::open(arguments[1]).has_value();
  print_peak_resident_set();
  return opened ? 0 : 1;
}
