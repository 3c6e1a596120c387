// InterruptionCatcher: holds off SIGINT and SIGTERM while a subcommand writes
// files, so that it can remove what it has half written and end on its own.
#pragma once

#include <string>

namespace brackenmoor_dat::explorer {

// While one lives, SIGINT and SIGTERM no longer end the process: the first one
// is noted, for the work to poll, and blocking calls it interrupts fail with
// EINTR. Destroying it restores the earlier handlers. One at a time.
class InterruptionCatcher {
 public:
  InterruptionCatcher();
  InterruptionCatcher(const InterruptionCatcher&) = delete;
  InterruptionCatcher& operator=(const InterruptionCatcher&) = delete;
  ~InterruptionCatcher();

  // The signal caught first, or 0 while none has come.
  int caught() const noexcept;
};

// The exit status of a process that ends because of `signal`: 128 + signal.
int exit_status_for_signal(int signal) noexcept;

// The signal's name as a shell shows it: "SIGINT", "SIGTERM", else "signal N".
std::string signal_name(int signal);

}  // namespace brackenmoor_dat::explorer
