// EntryArray: the directory entries a walk meets, in order, in one growable
// block of memory, and the index built from them.
#pragma once

#include <cstddef>
#include <span>
#include <type_traits>
#include <vector>

#include <brackenmoor_dat/dat_file_entry.hpp>
#include <brackenmoor_dat/entries.hpp>

namespace brackenmoor_dat {

// A growable array of DatFileEntry held in one block from the C allocator.
// Growing a large block lets the allocator move its pages instead of copying
// them, so each page of the array is written once however often it grows.
// Move-only.
class EntryArray {
 public:
  EntryArray() = default;
  EntryArray(EntryArray&& other) noexcept;
  EntryArray& operator=(EntryArray&& other) noexcept;
  EntryArray(const EntryArray&) = delete;
  EntryArray& operator=(const EntryArray&) = delete;
  ~EntryArray();

  // Appends `entries` in order. Throws std::bad_alloc when memory runs out.
  void append(std::span<const DatFileEntry> entries);

  std::size_t size() const noexcept { return size_; }
  DatFileEntry* data() noexcept { return data_; }
  const DatFileEntry* data() const noexcept { return data_; }

  // Hands the block over to the caller, who frees it with std::free; leaves
  // this array empty.
  DatFileEntry* release() noexcept;

 private:
  static_assert(std::is_trivially_copyable_v<DatFileEntry>,
                "entries are moved by the C allocator's realloc");

  DatFileEntry* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// The index of `met`, entries in the order a directory walk met them: each id
// keeps the place where it was first met and the entry met last. Built in
// place in the array's block, its table sized once from the count of entries.
// Throws std::bad_alloc when memory runs out or there are more than 2^31 entries.
Entries index_entries(EntryArray met);

// As index_entries(met), but each id keeps, of its entries, the one whose
// rank is highest: `ranks` holds a distinct rank for each entry of `met`, in
// the same order. For a walk that met some entries out of the order in which
// they must replace each other.
Entries index_entries(EntryArray met, std::vector<std::uint32_t> ranks);

}  // namespace brackenmoor_dat
