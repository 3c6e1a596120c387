#include "large_block.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace brackenmoor_dat {
namespace {

// The mapping's bytes before the data.
constexpr std::size_t LEAD_IN = LargeBlock::HUGE_PAGE - LargeBlock::SMALL_PART;
// The address space a block first reserves, and the least it reserves when
// it grows: room for some 2.7 million entries and their index.
constexpr std::size_t LEAST_RESERVATION = std::size_t{64} << 20;

constexpr std::size_t round_up_to_huge_pages(std::size_t length) noexcept {
  return (length + LargeBlock::HUGE_PAGE - 1) / LargeBlock::HUGE_PAGE * LargeBlock::HUGE_PAGE;
}

// A private anonymous mapping of `length` bytes (a multiple of HUGE_PAGE) that
// starts on a huge page boundary, or nullptr when the system refuses it.
// Reserved, not committed: its pages are taken as they are first written.
std::byte* map_aligned(std::size_t length) noexcept {
  const std::size_t padded = length + LargeBlock::HUGE_PAGE;
  void* mapped = ::mmap(nullptr, padded, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  auto* start = static_cast<std::byte*>(mapped);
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
  if (parts_.data != nullptr) ::munmap(mapping(), parts_.mapped_length);
}

std::byte* LargeBlock::mapping() const noexcept { return parts_.data - LEAD_IN; }

std::size_t LargeBlock::capacity() const noexcept {
  return parts_.data == nullptr ? 0 : parts_.mapped_length - LEAD_IN;
}

void LargeBlock::reserve(std::size_t length, std::size_t kept) {
  if (length <= capacity()) return;
  if (length > std::numeric_limits<std::size_t>::max() / 4) throw std::bad_alloc();
  // Twice what is asked, so that growing step by step copies each byte a
  // bounded number of times; only what is asked when the system refuses more.
  std::size_t mapped_length =
      round_up_to_huge_pages(LEAD_IN + std::max(length * 2, LEAST_RESERVATION));
  std::byte* mapped = map_aligned(mapped_length);
  if (mapped == nullptr) {
    mapped_length = round_up_to_huge_pages(LEAD_IN + length);
    mapped = map_aligned(mapped_length);
  }
  if (mapped == nullptr) throw std::bad_alloc();
  // Huge pages from SMALL_PART on; a system without them ignores the advice
  // or refuses it, and the block stays on ordinary pages.
  ::madvise(mapped + HUGE_PAGE, mapped_length - HUGE_PAGE, MADV_HUGEPAGE);
  LargeBlock grown(Parts{mapped + LEAD_IN, mapped_length});
  if (parts_.data != nullptr && kept != 0) {
    std::memcpy(grown.data(), parts_.data, std::min(kept, capacity()));
  }
  *this = std::move(grown);
}

void LargeBlock::ends_at(std::size_t end) noexcept {
  if (parts_.data == nullptr || end == 0) return;
  // The huge page that holds the last byte, counted in the mapping.
  const std::size_t last_page = (LEAD_IN + end - 1) / HUGE_PAGE * HUGE_PAGE;
  if (last_page == 0 || LEAD_IN + end == last_page + HUGE_PAGE) return;
  if (last_page >= parts_.mapped_length) return;
  ::madvise(mapping() + last_page, parts_.mapped_length - last_page, MADV_NOHUGEPAGE);
}

LargeBlock::Parts LargeBlock::release() noexcept { return std::exchange(parts_, Parts{}); }

LargeBlock LargeBlock::adopt(Parts parts) noexcept { return LargeBlock(parts); }

}  // namespace brackenmoor_dat
