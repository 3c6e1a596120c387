// ReadStop: whether a reader should stop before its next read, because its
// caller was interrupted (asked between reads) or because the reading was
// stopped from within. Safe to use from several threads at once.
#pragma once

#include <atomic>
#include <functional>
#include <utility>

#include <brackenmoor_dat/io_error.hpp>

namespace brackenmoor_dat {

class ReadStop {
 public:
  // Stops once `interrupted` (may be empty) returns true, or once requested.
  explicit ReadStop(std::function<bool()> interrupted = {}) noexcept
      : interrupted_(std::move(interrupted)) {}

  // True once the reading is to stop; asks the caller's `interrupted` until it
  // says so, and remembers it.
  bool requested() const {
    if (stopped_.load(std::memory_order_relaxed)) return true;
    if (!interrupted_ || !interrupted_()) return false;
    stopped_.store(true, std::memory_order_relaxed);
    return true;
  }

  // Stops the reading from now on.
  void request() noexcept { stopped_.store(true, std::memory_order_relaxed); }

  // The error of a read refused because the reading stopped.
  static IoError stopped_error() { return IoError(IoErrorKind::Interrupted, "reading stopped"); }

 private:
  std::function<bool()> interrupted_;
  mutable std::atomic<bool> stopped_{false};
};

}  // namespace brackenmoor_dat
