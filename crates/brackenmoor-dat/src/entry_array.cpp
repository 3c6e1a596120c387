/*
 * Grows one block of directory entries and gives it away whole. Both append methods get space from
 * make_room, copy into it and only then advance the size, so an allocation that throws leaves the
 * count as it was.
 */
#include "entry_array.hpp"

#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace brackenmoor_dat {

DatFileEntry* EntryArray::make_room(std::size_t count) {
  // Bounds the total so that the byte counts below cannot overflow. As size_ never exceeds `most`,
  // the subtraction cannot wrap, whereas adding `count` to size_ could.
  constexpr std::size_t most = std::numeric_limits<std::size_t>::max() / sizeof(DatFileEntry) / 4;
  if (count > most - size_) throw std::bad_alloc();
  block_.reserve((size_ + count) * sizeof(DatFileEntry), size_ * sizeof(DatFileEntry));
  return reinterpret_cast<DatFileEntry*>(block_.data()) + size_;
}

LargeBlock EntryArray::release() noexcept {
  size_ = 0;
  return std::move(block_);
}

void EntryArray::append(std::span<const DatFileEntry> entries) {
  if (entries.empty()) return;
  std::memcpy(make_room(entries.size()), entries.data(), entries.size_bytes());
  size_ += entries.size();
}

void EntryArray::append_stored(std::span<const std::uint8_t> bytes, std::size_t count) {
  if (count == 0) return;
  DatFileEntry* const room = make_room(count);
  if constexpr (std::endian::native == std::endian::little) {
    // Stored little-endian, fields back to back: the bytes are the entries.
    static_assert(sizeof(DatFileEntry) == FILE_ENTRY_SIZE);
    std::memcpy(room, bytes.data(), count * FILE_ENTRY_SIZE);
  } else {
    // On other byte orders a plain copy would swap the fields' bytes, so each entry is decoded.
    for (std::size_t index = 0; index < count; ++index) {
      room[index] =
          decode_file_entry(bytes.subspan(index * FILE_ENTRY_SIZE).first<FILE_ENTRY_SIZE>());
    }
  }
  size_ += count;
}

}  // namespace brackenmoor_dat
