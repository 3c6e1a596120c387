// MountLog: where a mount's messages go once it serves: standard error while
// it runs in the foreground, the system log once it has gone to the
// background and standard error is gone.
#pragma once

#include <atomic>
#include <cstdio>
#include <string_view>

namespace brackenmoor_dat::explorer {

class MountLog {
 public:
  // Writes to `stream` until switched to the system log.
  explicit MountLog(std::FILE* stream) noexcept : stream_(stream) {}

  // Writes one line (given without its line break). Safe from several threads at once.
  void write(std::string_view line) const;

  // From now on, writes to the system log, as brackenmoor-dat, errors of the
  // user's programs.
  void use_system_log();

 private:
  std::FILE* stream_;
  std::atomic<bool> system_log_ = false;
};

}  // namespace brackenmoor_dat::explorer
