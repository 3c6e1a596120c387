// Entries: the file index of an open archive, from file id to directory entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include <brackenmoor_dat/dat_file_entry.hpp>
#include <brackenmoor_dat/export.hpp>

namespace brackenmoor_dat {

// A map from file id to DatFileEntry. Iterates as (id, entry) pairs in the
// order the ids were first stored; the map type is an implementation detail.
class BRACKENMOOR_DAT_EXPORT Entries {
 public:
  using value_type = std::pair<std::uint32_t, DatFileEntry>;
  using const_iterator = std::vector<value_type>::const_iterator;

  // The entry stored under `id`, or nullptr when there is none.
  const DatFileEntry* find(std::uint32_t id) const noexcept;

  // Stores `entry` under its id, replacing any entry already stored there (in
  // its place in the iteration order). Throws std::bad_alloc when memory runs out.
  void insert_or_assign(const DatFileEntry& entry);

  std::size_t size() const noexcept { return items_.size(); }
  bool empty() const noexcept { return items_.empty(); }
  const_iterator begin() const noexcept { return items_.begin(); }
  const_iterator end() const noexcept { return items_.end(); }

 private:
  // The slot where the search for `id` starts.
  std::size_t home_slot(std::uint32_t id) const noexcept;

  // The slot that holds `id`, or the empty slot where the search for it ended.
  std::size_t find_slot(std::uint32_t id) const noexcept;

  // Doubles the slot table and places every stored id again.
  void grow();

  // The (id, entry) pairs, in the order the ids were first stored.
  std::vector<value_type> items_;
  // One slot of the table: an id and its position in items_, or an empty slot.
  struct Slot {
    std::uint32_t id;
    std::uint32_t position;
  };
  // Open addressing with linear probing: the table's length is 0 or a power
  // of two, and at most half its slots are in use.
  std::vector<Slot> slots_;
  // 32 - log2 of the slot count: the hash's top bits pick the home slot.
  unsigned hash_shift_ = 32;
};

}  // namespace brackenmoor_dat
