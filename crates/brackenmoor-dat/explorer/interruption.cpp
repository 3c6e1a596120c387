#include "interruption.hpp"

#include <csignal>

#include <array>
#include <atomic>

#include <fmt/format.h>

namespace brackenmoor_dat::explorer {

namespace {

// The signals the catcher holds off.
constexpr std::array<int, 2> CAUGHT_SIGNALS{SIGINT, SIGTERM};

// The exit status of a process ended by a signal is this plus the signal.
constexpr int SIGNAL_STATUS_BASE = 128;

// Set by the handler, read by every thread that polls; lock-free, so safe in a
// signal handler.
std::atomic<int> caught_signal = 0;
static_assert(std::atomic<int>::is_always_lock_free);

std::array<struct sigaction, CAUGHT_SIGNALS.size()> earlier_actions{};

extern "C" void note_signal(int signal) {
  int none = 0;
  caught_signal.compare_exchange_strong(none, signal);
}

}  // namespace

InterruptionCatcher::InterruptionCatcher() {
  caught_signal = 0;
  struct sigaction action{};
  action.sa_handler = note_signal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a long write returns early, so the signal is seen soon.
  action.sa_flags = 0;
  for (std::size_t index = 0; index < CAUGHT_SIGNALS.size(); ++index) {
    sigaction(CAUGHT_SIGNALS[index], &action, &earlier_actions[index]);
  }
}

InterruptionCatcher::~InterruptionCatcher() {
  for (std::size_t index = 0; index < CAUGHT_SIGNALS.size(); ++index) {
    sigaction(CAUGHT_SIGNALS[index], &earlier_actions[index], nullptr);
  }
}

int InterruptionCatcher::caught() const noexcept { return caught_signal; }

int exit_status_for_signal(int signal) noexcept { return SIGNAL_STATUS_BASE + signal; }

std::string signal_name(int signal) {
  if (signal == SIGINT) return "SIGINT";
  if (signal == SIGTERM) return "SIGTERM";
  return fmt::format("signal {}", signal);
}

}  // namespace brackenmoor_dat::explorer
