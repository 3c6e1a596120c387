// LargeBlock: the memory of the arrays of opening, which grow to megabytes
// and are written once, front to back: the directory's entries and the index
// built on them.
//
// A small block comes from the C heap. Past SMALL_PART bytes the block moves,
// once, into address space reserved ahead for it, where it grows in place, on
// huge pages where the system offers them (2 MiB, asked for with madvise), so
// that a large index costs a few page faults instead of one for every 4 KiB;
// at most one huge page is only partly used. Where the system refuses to
// reserve (a limit on address space), the block maps only what it holds, on
// ordinary pages, and grows by remapping.
#pragma once

#include <cstddef>

namespace brackenmoor_dat {

class LargeBlock {
 public:
  // The most bytes a block holds on the C heap.
  static constexpr std::size_t SMALL_PART = std::size_t{256} << 10;
  // The size of a huge page, and the alignment of a reserved block.
  static constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;

  // An empty block, which holds no memory.
  LargeBlock() noexcept = default;
  // Takes over the block of `other`, which is left empty.
  LargeBlock(LargeBlock&& other) noexcept;
  LargeBlock& operator=(LargeBlock&& other) noexcept;
  LargeBlock(const LargeBlock&) = delete;
  LargeBlock& operator=(const LargeBlock&) = delete;
  // Returns the memory.
  ~LargeBlock();

  // The first byte, or nullptr for an empty block.
  std::byte* data() const noexcept { return parts_.data; }
  // The bytes usable from data().
  std::size_t capacity() const noexcept { return parts_.data == nullptr ? 0 : length(); }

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
    // The block's length, a multiple of 4, and in its two lowest bits where
    // its memory comes from (a Source).
    std::size_t length_and_source = 0;
  };
  // Hands the memory over; leaves this block empty.
  Parts release() noexcept;
  // The block whose memory release() handed over.
  static LargeBlock adopt(Parts parts) noexcept { return LargeBlock(parts); }

 private:
  // Where a block's memory comes from.
  enum class Source : std::size_t {
    Reserved = 0,  // address space reserved ahead, on huge pages where offered
    Mapped = 1,    // a mapping of only what the block holds
    Heap = 2,      // the C heap
  };
  static constexpr std::size_t SOURCE_BITS = 3;

  explicit LargeBlock(Parts parts) noexcept : parts_(parts) {}
  LargeBlock(std::byte* data, std::size_t length, Source source) noexcept
      : parts_{data, length | static_cast<std::size_t>(source)} {}

  Source source() const noexcept { return Source{parts_.length_and_source & SOURCE_BITS}; }
  std::size_t length() const noexcept { return parts_.length_and_source & ~SOURCE_BITS; }

  // The block grown in its own kind of memory, or an empty one when that
  // memory is refused.
  LargeBlock grown_on_heap(std::size_t length) noexcept;
  static LargeBlock reserved(std::size_t length) noexcept;
  LargeBlock grown_mapped(std::size_t length) noexcept;

  Parts parts_;
};

}  // namespace brackenmoor_dat
