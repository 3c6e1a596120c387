#include "large_block.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace brackenmoor_dat {
namespace {

// A reserved mapping's bytes before the data.
constexpr std::size_t LEAD_IN = LargeBlock::HUGE_PAGE - LargeBlock::SMALL_PART;
// The address space a block reserves at first, and the least it reserves
// when it grows: room for some 2.7 million entries and their index.
constexpr std::size_t LEAST_RESERVATION = std::size_t{64} << 20;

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
  if (parts_.data != nullptr) ::munmap(mapping(), mapped_length());
}

std::byte* LargeBlock::mapping() const noexcept {
  return maps_only_what_it_holds() ? parts_.data : parts_.data - LEAD_IN;
}

std::size_t LargeBlock::capacity() const noexcept {
  if (parts_.data == nullptr) return 0;
  return maps_only_what_it_holds() ? mapped_length() : mapped_length() - LEAD_IN;
}

void LargeBlock::reserve(std::size_t length, std::size_t kept) {
  if (length <= capacity()) return;
  if (length > std::numeric_limits<std::size_t>::max() / 4) throw std::bad_alloc();
  kept = std::min(kept, capacity());

  // Twice what is asked, so that growing step by step moves each byte a
  // bounded number of times, and at least the least reservation.
  const std::size_t reserved =
      round_up(LEAD_IN + std::max(length * 2, LEAST_RESERVATION), HUGE_PAGE);
  if (parts_.data == nullptr || !maps_only_what_it_holds()) {
    if (std::byte* const mapped = map_on_huge_page_boundary(reserved); mapped != nullptr) {
      // Huge pages from SMALL_PART on; a system without them ignores the
      // advice or refuses it, and the block stays on ordinary pages.
      ::madvise(mapped + HUGE_PAGE, reserved - HUGE_PAGE, MADV_HUGEPAGE);
      LargeBlock grown(Parts{mapped + LEAD_IN, reserved});
      if (kept != 0) std::memcpy(grown.data(), parts_.data, kept);
      *this = std::move(grown);
      return;
    }
  }

  // The system refuses to reserve: twice what is asked, or only that, mapped
  // alone; a block already so mapped grows by remapping, without copying.
  for (const std::size_t wanted : {length * 2, length}) {
    const std::size_t mapped_length = round_up(wanted, page_size());
    if (parts_.data != nullptr && maps_only_what_it_holds()) {
      void* moved = ::mremap(parts_.data, this->mapped_length(), mapped_length, MREMAP_MAYMOVE);
      if (moved == MAP_FAILED) continue;
      parts_ = Parts{static_cast<std::byte*>(moved), mapped_length | 1};
      return;
    }
    std::byte* const mapped = map_anonymous(mapped_length);
    if (mapped == nullptr) continue;
    LargeBlock grown(Parts{mapped, mapped_length | 1});
    if (kept != 0) std::memcpy(grown.data(), parts_.data, kept);
    *this = std::move(grown);
    return;
  }
  throw std::bad_alloc();
}

void LargeBlock::ends_at(std::size_t end) noexcept {
  if (parts_.data == nullptr || maps_only_what_it_holds() || end == 0) return;
  // The huge page that holds the last byte, counted in the mapping.
  const std::size_t last_page = (LEAD_IN + end - 1) / HUGE_PAGE * HUGE_PAGE;
  if (last_page == 0 || last_page >= mapped_length() || LEAD_IN + end == last_page + HUGE_PAGE) {
    return;
  }
  ::madvise(mapping() + last_page, mapped_length() - last_page, MADV_NOHUGEPAGE);
}

LargeBlock::Parts LargeBlock::release() noexcept { return std::exchange(parts_, Parts{}); }

}  // namespace brackenmoor_dat
