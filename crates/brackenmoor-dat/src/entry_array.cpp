#include <brackenmoor_dat/internal/entry_array.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace brackenmoor_dat {
namespace {

// Entries held by the first block; each growth doubles the capacity.
constexpr std::size_t FIRST_CAPACITY = 256;

}  // namespace

EntryArray::EntryArray(EntryArray&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

EntryArray& EntryArray::operator=(EntryArray&& other) noexcept {
  if (this != &other) {
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

EntryArray::~EntryArray() { std::free(data_); }

DatFileEntry* EntryArray::release() noexcept {
  size_ = 0;
  capacity_ = 0;
  return std::exchange(data_, nullptr);
}

void EntryArray::append(std::span<const DatFileEntry> entries) {
  const std::size_t needed = size_ + entries.size();
  if (needed > capacity_) {
    constexpr std::size_t most = std::numeric_limits<std::size_t>::max() / sizeof(DatFileEntry);
    if (needed > most / 2) throw std::bad_alloc();
    const std::size_t capacity = std::max({FIRST_CAPACITY, capacity_ * 2, needed});
    void* grown = std::realloc(data_, capacity * sizeof(DatFileEntry));
    if (grown == nullptr) throw std::bad_alloc();
    data_ = static_cast<DatFileEntry*>(grown);
    capacity_ = capacity;
  }
  if (!entries.empty()) std::memcpy(data_ + size_, entries.data(), entries.size_bytes());
  size_ = needed;
}

}  // namespace brackenmoor_dat
