// DistinctIdTable: the table of a file index whose ids are all distinct,
// built a few entries at a time while a directory walk is still meeting them.
#pragma once

#include <cstddef>

#include <brackenmoor_dat/dat_file_entry.hpp>
#include <brackenmoor_dat/entries.hpp>

#include "entry_array.hpp"
#include "large_block.hpp"

namespace brackenmoor_dat {

// The table of Entries (the slot of each id holds its position), for entries
// whose ids are distinct, each at its position in the walk's array. It holds
// as many slots as Entries would make for its ids, doubling as they come.
// Move-only.
class DistinctIdTable {
 public:
  // Adds the ids of `entries[first, last)`, each at its position. False when
  // one of them is in the table already (the ids are not distinct): the table
  // then holds some of the ids and no longer serves. Throws std::bad_alloc
  // when memory runs out or there are more than 2^31 ids.
  bool add(const DatFileEntry* entries, std::size_t first, std::size_t last);

  // Makes room for `count` ids in all, moving those held into a larger
  // table when this one has too few slots. Throws std::bad_alloc when memory
  // runs out or `count` is more than 2^31.
  void reserve(std::size_t count);

  // The ids held.
  std::size_t size() const noexcept { return count_; }

 private:
  friend class Entries;

  LargeBlock slots_;
  std::size_t slot_count_bits_ = 0;
  std::size_t count_ = 0;
};

// The index of `met`, whose ids are distinct, with `table`, which holds each
// of them at its position.
Entries index_distinct_entries(EntryArray met, DistinctIdTable table);

}  // namespace brackenmoor_dat
