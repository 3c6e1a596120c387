// EntryArray: the directory entries a walk meets, in order, in one growable
// block of memory, and the index built from them in that same block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <brackenmoor_dat/dat_file_entry.hpp>
#include <brackenmoor_dat/entries.hpp>

#include "large_block.hpp"

namespace brackenmoor_dat {

// A growable array of DatFileEntry in a LargeBlock, whose address space is
// reserved ahead, so that it grows in place. Move-only.
class EntryArray {
 public:
  // Appends `entries` in order. Throws std::bad_alloc when memory runs out.
  void append(std::span<const DatFileEntry> entries);

  // Appends the `count` entries stored back to back in `bytes`, as
  // decode_file_entry decodes them. Throws std::bad_alloc when memory runs out.
  void append_stored(std::span<const std::uint8_t> bytes, std::size_t count);

  std::size_t size() const noexcept { return size_; }
  const DatFileEntry* data() const noexcept {
    return reinterpret_cast<const DatFileEntry*>(block_.data());
  }

  // Hands the block over, entries from its first byte; leaves this array empty.
  LargeBlock release() noexcept;

 private:
  // Room for `count` more entries at the end.
  DatFileEntry* make_room(std::size_t count);

  // The entries from the block's first byte.
  LargeBlock block_;
  std::size_t size_ = 0;
};

// The index of `met`, entries in the order a directory walk met them: each id
// keeps the place where it was first met and the entry met last. Built in
// place in the array's block, its table after the entries in the same block.
// Throws std::bad_alloc when memory runs out or there are more than 2^31 entries.
Entries index_entries(EntryArray met);

// As index_entries(met), but each id keeps, of its entries, the one whose
// rank is highest: `ranks` holds a distinct rank for each entry of `met`, in
// the same order. For a walk that met some entries out of the order in which
// they must replace each other.
Entries index_entries(EntryArray met, std::vector<std::uint32_t> ranks);

}  // namespace brackenmoor_dat
