// LargeBlock: memory mapped straight from the system for the arrays of
// opening, which grow to megabytes and are written once, front to back: the
// directory's entries and the index built on them.
//
// Address space is reserved ahead, so the block grows in place. Its first
// SMALL_PART bytes lie on ordinary pages; from there on, on huge pages where
// the system offers them (2 MiB, asked for with madvise), so that a large
// index costs a few page faults instead of one for every 4 KiB, while a small
// one stays small. At most one huge page is only partly used. Where the
// system refuses to reserve (a limit on address space), the block maps only
// what it holds, on ordinary pages, and grows by remapping.
#pragma once

#include <cstddef>

namespace brackenmoor_dat {

class LargeBlock {
 public:
  // The bytes on ordinary pages before the huge ones start.
  static constexpr std::size_t SMALL_PART = std::size_t{256} << 10;
  // The size of a huge page, and the alignment the block keeps for them.
  static constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;

  // An empty block, which maps nothing.
  LargeBlock() noexcept = default;
  // Takes over the block of `other`, which is left empty.
  LargeBlock(LargeBlock&& other) noexcept;
  LargeBlock& operator=(LargeBlock&& other) noexcept;
  LargeBlock(const LargeBlock&) = delete;
  LargeBlock& operator=(const LargeBlock&) = delete;
  // Returns the memory to the system.
  ~LargeBlock();

  // The first byte, or nullptr for an empty block.
  std::byte* data() const noexcept { return parts_.data; }
  // The bytes usable from data().
  std::size_t capacity() const noexcept;

  // Makes the block hold at least `length` bytes, keeping its first `kept`
  // bytes (which may move: data() changes); bytes never written are zero.
  // Throws std::bad_alloc when the system refuses the memory.
  void reserve(std::size_t length, std::size_t kept);

  // Nothing from byte `end` on will be written: the huge page that would
  // hold byte `end - 1` only in part is not taken, that part goes on
  // ordinary pages. Only a hint; a page already in use stays as it is.
  void ends_at(std::size_t end) noexcept;

  // The memory of a block, handed from one owner to another.
  struct Parts {
    std::byte* data = nullptr;
    // The length of the mapping, its lowest bit set when the block maps only
    // what it holds (its lengths are multiples of the page size).
    std::size_t mapping = 0;
  };
  // Hands the memory over; leaves this block empty.
  Parts release() noexcept;
  // The block whose memory release() handed over.
  static LargeBlock adopt(Parts parts) noexcept { return LargeBlock(parts); }

 private:
  explicit LargeBlock(Parts parts) noexcept : parts_(parts) {}

  // True when the block maps only what it holds, from data() on.
  bool maps_only_what_it_holds() const noexcept { return (parts_.mapping & 1) != 0; }
  // The length of the mapping.
  std::size_t mapped_length() const noexcept { return parts_.mapping & ~std::size_t{1}; }
  // The mapping's first byte. A reserved mapping starts HUGE_PAGE - SMALL_PART
  // bytes before the data, on a boundary of huge pages, so that the bytes
  // from SMALL_PART on fill whole huge pages.
  std::byte* mapping() const noexcept;

  Parts parts_;
};

}  // namespace brackenmoor_dat
