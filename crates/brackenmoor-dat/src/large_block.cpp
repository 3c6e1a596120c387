#include "large_block.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace brackenmoor_dat {
namespace {

// The address space a block reserves when it leaves the heap, and the least
// it reserves when it grows again: room for some 2.7 million entries and
// their index.
constexpr std::size_t LEAST_RESERVATION = std::size_t{64} << 20;
// The least a block takes from the heap, and the unit of its lengths there.
constexpr std::size_t LEAST_ON_HEAP = std::size_t{4} << 10;
constexpr std::size_t HEAP_UNIT = 64;

constexpr std::size_t round_up(std::size_t length, std::size_t unit) noexcept {
  return (length + unit - 1) / unit * unit;
}

std::size_t page_size() noexcept {
  static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

// A private anonymous mapping of `length` bytes, reserved rather than
// committed (its pages are taken as they are first written), or nullptr when
// the system refuses it.
std::byte* map_anonymous(std::size_t length) noexcept {
  void* mapped = ::mmap(nullptr, length, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return mapped == MAP_FAILED ? nullptr : static_cast<std::byte*>(mapped);
}

// As map_anonymous, `length` a multiple of HUGE_PAGE, starting on a huge page
// boundary.
std::byte* map_on_huge_page_boundary(std::size_t length) noexcept {
  std::byte* const start = map_anonymous(length + LargeBlock::HUGE_PAGE);
  if (start == nullptr) return nullptr;
  const auto address = reinterpret_cast<std::uintptr_t>(start);
  const std::size_t head =
      (LargeBlock::HUGE_PAGE - address % LargeBlock::HUGE_PAGE) % LargeBlock::HUGE_PAGE;
  if (head != 0) ::munmap(start, head);
  const std::size_t tail = LargeBlock::HUGE_PAGE - head;
  if (tail != 0) ::munmap(start + head + length, tail);
  return start + head;
}

}  // namespace

LargeBlock::LargeBlock(LargeBlock&& other) noexcept : parts_(other.release()) {}

LargeBlock& LargeBlock::operator=(LargeBlock&& other) noexcept {
  if (this != &other) {
    const LargeBlock dropped(std::exchange(parts_, other.release()));
  }
  return *this;
}

LargeBlock::~LargeBlock() {
  if (parts_.data == nullptr) return;
  if (source() == Source::Heap) {
    std::free(parts_.data);
  } else {
    ::munmap(parts_.data, length());
  }
}

LargeBlock LargeBlock::grown_on_heap(std::size_t length) noexcept {
  void* grown = std::realloc(parts_.data, length);
  if (grown == nullptr) return {};
  auto* data = static_cast<std::byte*>(grown);
  std::memset(data + capacity(), 0, length - capacity());
  parts_ = Parts{};
  return LargeBlock(data, length, Source::Heap);
}

LargeBlock LargeBlock::reserved(std::size_t length) noexcept {
  std::byte* const mapped = map_on_huge_page_boundary(length);
  if (mapped == nullptr) return {};
  // A system without huge pages ignores the advice or refuses it, and the
  // block stays on ordinary pages.
  ::madvise(mapped, length, MADV_HUGEPAGE);
  return LargeBlock(mapped, length, Source::Reserved);
}

LargeBlock LargeBlock::grown_mapped(std::size_t length) noexcept {
  if (parts_.data != nullptr && source() == Source::Mapped) {
    // Remapped without copying, wherever the system finds room.
    void* moved = ::mremap(parts_.data, this->length(), length, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) return {};
    parts_ = Parts{};
    return LargeBlock(static_cast<std::byte*>(moved), length, Source::Mapped);
  }
  std::byte* const mapped = map_anonymous(length);
  if (mapped == nullptr) return {};
  return LargeBlock(mapped, length, Source::Mapped);
}

void LargeBlock::reserve(std::size_t length, std::size_t kept) {
  if (length <= capacity()) return;
  if (length > std::numeric_limits<std::size_t>::max() / 4) throw std::bad_alloc();
  kept = std::min(kept, capacity());
  // Twice as much as asked, so that growing step by step moves each byte a
  // bounded number of times.
  const std::size_t doubled = std::max(length, capacity() * 2);

  LargeBlock grown;
  if ((parts_.data == nullptr || source() == Source::Heap) && doubled <= SMALL_PART) {
    grown = grown_on_heap(round_up(std::max(doubled, LEAST_ON_HEAP), HEAP_UNIT));
    if (grown.data() == nullptr) throw std::bad_alloc();
    *this = std::move(grown);
    return;
  }
  if (parts_.data == nullptr || source() != Source::Mapped) {
    grown = reserved(round_up(std::max(length * 2, LEAST_RESERVATION), HUGE_PAGE));
  }
  // When the system refuses to reserve: twice as much as asked, or only that.
  for (const std::size_t wanted : {length * 2, length}) {
    if (grown.data() != nullptr) break;
    grown = grown_mapped(round_up(wanted, page_size()));
  }
  if (grown.data() == nullptr) throw std::bad_alloc();
  // Remapping kept the contents where it moved them; elsewhere they are copied.
  if (parts_.data != nullptr && kept != 0) std::memcpy(grown.data(), parts_.data, kept);
  *this = std::move(grown);
}

void LargeBlock::ends_at(std::size_t end) noexcept {
  if (parts_.data == nullptr || source() != Source::Reserved || end == 0) return;
  // The huge page that holds the last byte.
  const std::size_t last_page = (end - 1) / HUGE_PAGE * HUGE_PAGE;
  if (last_page >= length() || end == last_page + HUGE_PAGE) return;
  ::madvise(parts_.data + last_page, length() - last_page, MADV_NOHUGEPAGE);
}

LargeBlock::Parts LargeBlock::release() noexcept { return std::exchange(parts_, Parts{}); }

}  // namespace brackenmoor_dat
