// MetEntries: the entries a directory walk meets, in order, and, for a large
// directory, the table of their ids, built on a second thread while the walk
// goes on reading nodes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <thread>

#include <brackenmoor_dat/entries.hpp>

#include "distinct_id_table.hpp"
#include "entry_array.hpp"

namespace brackenmoor_dat {

// The walk appends; once it has met TABLE_THREAD_ENTRIES entries it starts
// (where the machine has a second processor) a thread that adds their ids to
// a DistinctIdTable as they come, so that a directory whose ids are distinct
// (as they are in every archive the game writes) is indexed by the time its
// last node is read. The walk guesses how many entries the directory holds,
// so that the table is made once, at its size, rather than doubled as the
// entries come: moving the ids of a table costs more than adding them. Where ids repeat, the thread
// stops at the first repeat and the index is built afterwards, as for a small directory. Not safe
// for concurrent use; the thread is the object's own and ends with it.
class MetEntries {
 public:
  // The entries met before the thread starts: fewer would not repay its start.
  static constexpr std::size_t TABLE_THREAD_ENTRIES = 16384;
  // The most entries the table is made for, per entry met when it starts.
  static constexpr std::size_t MOST_EXPECTED_PER_MET = 8;

  MetEntries() = default;
  MetEntries(const MetEntries&) = delete;
  MetEntries& operator=(const MetEntries&) = delete;
  // Stops the thread, if one runs.
  ~MetEntries();

  // Appends the `count` entries stored back to back in `bytes`, as
  // decode_file_entry decodes them. Throws std::bad_alloc when memory runs out.
  void append_stored(std::span<const std::uint8_t> bytes, std::size_t count);

  std::size_t size() const noexcept { return entries_.size(); }

  // Starts the thread, its table made for `expected_entries` (kept within
  // MOST_EXPECTED_PER_MET times the entries met), unless it was started
  // before, or the machine has one processor, or the system refuses a thread.
  void start_table_thread(std::size_t expected_entries);

  // When the thread ran and the ids of the entries met are all distinct: the
  // index of the entries, each id keeping its only one, the thread's table
  // completed with the entries it had not reached. Otherwise nothing, and
  // the entries stay for take(). Throws std::bad_alloc when memory runs out.
  std::optional<Entries> index_if_ids_distinct();

  // The entries met; leaves this object empty.
  EntryArray take();

 private:
  // The thread's work: makes the table for `expected_entries`, then adds the ids of the entries
  // published, as they are published, until the walk closes the list or an id repeats.
  void build_table(std::size_t expected_entries) noexcept;
  // Stops the thread and waits for it; afterwards table_ and table_added_
  // are the walk's.
  void stop_thread() noexcept;
  // Waits until the thread has read every entry published, so that the
  // array may move.
  void wait_until_consumed() const noexcept;

  // Bit of published_ set when the walk has met its last entry.
  static constexpr std::size_t CLOSED = std::size_t{1} << (sizeof(std::size_t) * 8 - 1);
  // The entries whose memory the thread has the system take ahead of the
  // walk: as many as fill a huge page.
  static constexpr std::size_t POPULATED_AHEAD = LargeBlock::HUGE_PAGE / sizeof(DatFileEntry);
  // The most entries the thread adds between two looks at published_.
  static constexpr std::size_t MOST_ADDED_AT_ONCE = 2048;

  EntryArray entries_;
  // Written only by the thread while it runs.
  DistinctIdTable table_;
  // The entries whose ids the table holds when the thread stopped at the
  // walk's request; 0 when it stopped at a repeated id or for want of memory.
  std::size_t table_added_ = 0;
  // The entries the thread may read, and CLOSED once there are no more.
  std::atomic<std::size_t> published_{0};
  // The entries the thread has read; all of them once it has stopped.
  std::atomic<std::size_t> consumed_{0};
  bool thread_tried_ = false;
  std::thread thread_;
};

}  // namespace brackenmoor_dat
