#include "met_entries.hpp"

#include <algorithm>
#include <limits>
#include <system_error>
#include <utility>

namespace brackenmoor_dat {
namespace {

// How often a side that waits looks again before it sleeps: some tens of
// microseconds, longer than the walk takes to read a node, so that neither
// side sleeps (and needs waking by a system call) while the other keeps up.
constexpr int LOOKS_BEFORE_SLEEP = 1024;

// Lets the processor's other thread run while this one spins.
void pause_briefly() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// The value of `counter` once `ready` holds for it: spins a while, then
// sleeps until the counter changes.
template <class Ready>
std::size_t wait_for(const std::atomic<std::size_t>& counter, Ready ready) noexcept {
  for (int look = 0;; ++look) {
    const std::size_t value = counter.load(std::memory_order_acquire);
    if (ready(value)) return value;
    if (look < LOOKS_BEFORE_SLEEP) {
      pause_briefly();
    } else {
      counter.wait(value, std::memory_order_acquire);
    }
  }
}

}  // namespace

MetEntries::~MetEntries() { stop_thread(); }

void MetEntries::append_stored(std::span<const std::uint8_t> bytes, std::size_t count) {
  if (thread_.joinable() && entries_.size() + count > entries_.capacity()) wait_until_consumed();
  entries_.append_stored(bytes, count);
  if (!thread_.joinable()) return;
  published_.store(entries_.size(), std::memory_order_release);
  published_.notify_one();
}

void MetEntries::start_table_thread(std::size_t expected_entries) {
  if (thread_tried_) return;
  thread_tried_ = true;
  if (std::thread::hardware_concurrency() < 2) return;
  // Memory stays within a bound of what was read, whatever the guess.
  const std::size_t expected =
      std::clamp(expected_entries, entries_.size(), entries_.size() * MOST_EXPECTED_PER_MET);
  // Starting the thread orders this store before everything it does.
  published_.store(entries_.size(), std::memory_order_relaxed);
  try {
    thread_ = std::thread([this, expected] { build_table(expected); });
  } catch (const std::system_error&) {
    // Without the thread the index is built afterwards.
  }
}

void MetEntries::wait_until_consumed() const noexcept {
  const std::size_t published = entries_.size();
  wait_for(consumed_, [published](std::size_t consumed) { return consumed >= published; });
}

void MetEntries::build_table(std::size_t expected_entries) noexcept {
  std::size_t added = 0;
  std::size_t populated = 0;
  try {
    table_.reserve(expected_entries);
    for (;;) {
      const std::size_t state = wait_for(published_, [added](std::size_t value) {
        return (value & ~CLOSED) > added || (value & CLOSED) != 0;
      });
      if ((state & CLOSED) != 0) {
        table_added_ = added;
        break;
      }
      // A bounded piece at a time, so that the walk, once it closes the
      // list, waits for at most one piece before it adds the rest itself.
      const std::size_t until = std::min(state, added + MOST_ADDED_AT_ONCE);
      // The array does not move while entries published are unread.
      if (!table_.add(entries_.data(), added, until)) break;
      added = until;
      // The memory the walk writes next, taken here rather than on its
      // thread, where each first write to a page would stop it.
      while (populated < added + POPULATED_AHEAD && populated < entries_.capacity()) {
        entries_.populate(populated, populated + POPULATED_AHEAD);
        populated += POPULATED_AHEAD;
      }
      consumed_.store(added, std::memory_order_release);
      consumed_.notify_one();
    }
  } catch (const std::bad_alloc&) {
    // The index is built afterwards, or fails there for want of memory.
  }
  // The walk no longer waits for this thread before the array moves.
  consumed_.store(std::numeric_limits<std::size_t>::max(), std::memory_order_release);
  consumed_.notify_one();
}

void MetEntries::stop_thread() noexcept {
  if (!thread_.joinable()) return;
  published_.store(entries_.size() | CLOSED, std::memory_order_release);
  published_.notify_one();
  thread_.join();
}

std::optional<Entries> MetEntries::index_if_ids_distinct() {
  if (!thread_.joinable()) return std::nullopt;
  stop_thread();
  // The thread stopped at a repeated id, or for want of memory.
  if (table_added_ == 0) return std::nullopt;
  if (!table_.add(entries_.data(), table_added_, entries_.size())) return std::nullopt;
  return index_distinct_entries(std::move(entries_), std::move(table_));
}

EntryArray MetEntries::take() {
  stop_thread();
  return std::move(entries_);
}

}  // namespace brackenmoor_dat
