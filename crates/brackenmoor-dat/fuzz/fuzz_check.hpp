// Invariant checks inside fuzz targets: a broken invariant prints what broke
// and aborts, which libFuzzer reports as a crash with the input that caused it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <source_location>

namespace brackenmoor_dat::fuzz {

// Aborts with `what` and the caller's position unless `holds`.
inline void require(bool holds, const char* what,
                    std::source_location location = std::source_location::current()) {
  if (holds) return;
  std::fprintf(stderr, "%s:%u: fuzz invariant broken: %s\n", location.file_name(),
               static_cast<unsigned>(location.line()), what);
  std::abort();
}

}  // namespace brackenmoor_dat::fuzz
