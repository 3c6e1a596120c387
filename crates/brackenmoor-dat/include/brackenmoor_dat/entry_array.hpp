// EntryArray: the directory entries a walk meets, in order, in one growable
// block of memory.
#pragma once

#include <cstddef>
#include <span>
#include <type_traits>

#include <brackenmoor_dat/dat_file_entry.hpp>
#include <brackenmoor_dat/export.hpp>

namespace brackenmoor_dat {

// A growable array of DatFileEntry held in one block from the C allocator.
// Growing a large block lets the allocator move its pages instead of copying
// them, so each page of the array is written once however often it grows.
// Move-only.
class BRACKENMOOR_DAT_EXPORT EntryArray {
 public:
  EntryArray() = default;
  EntryArray(EntryArray&& other) noexcept;
  EntryArray& operator=(EntryArray&& other) noexcept;
  EntryArray(const EntryArray&) = delete;
  EntryArray& operator=(const EntryArray&) = delete;
  ~EntryArray();

  // Appends `entries` in order. Throws std::bad_alloc when memory runs out.
  void append(std::span<const DatFileEntry> entries);

  // Keeps the first `size` entries; `size` must not exceed size().
  void truncate(std::size_t size) noexcept { size_ = size; }

  std::size_t size() const noexcept { return size_; }
  DatFileEntry* data() noexcept { return data_; }
  const DatFileEntry* data() const noexcept { return data_; }

 private:
  static_assert(std::is_trivially_copyable_v<DatFileEntry>,
                "entries are moved by the C allocator's realloc");

  DatFileEntry* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace brackenmoor_dat
