// The walk of one block chain, shared by the reads of single files (straight
// from the archive file) and the bulk reader (through its window of large
// reads): each block is a 4-byte link (0: last block) and a payload of
// block_size - 4 bytes; the last block supplies everything still missing.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <expected>
#include <new>
#include <span>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include <brackenmoor_dat/archive_format.hpp>
#include <brackenmoor_dat/coding.hpp>
#include <brackenmoor_dat/error.hpp>

#include "chain_ends.hpp"
#include "chain_shortcuts.hpp"
#include "cycle_detector.hpp"

namespace brackenmoor_dat {

// What a chain walk needs to know of its archive.
struct ChainLayout {
  std::uint32_t block_size = 0;
  std::uint64_t file_length = 0;
  // Where walked chains end; present exactly when blocks have no payload.
  ChainEnds* chain_ends = nullptr;
};

// The error of memory exhausted while making room for `what`.
DatError allocation_failure(std::string_view what);

// Refuses a chain of more bytes than the file holds: they could only come
// from reading blocks again, and the read would end the same way.
inline std::expected<void, DatError> refuse_chain_longer_than_file(const ChainLayout& layout,
                                                                   std::uint32_t size) {
  if (size > layout.file_length) return std::unexpected(IoError::fill_whole_buffer());
  return {};
}

// Refuses the `length` bytes of payload at `data_offset` when they run past
// the end of the file, failing as reading them would.
inline std::expected<void, IoError> refuse_payload_past_end(const ChainLayout& layout,
                                                            std::uint32_t data_offset,
                                                            std::uint32_t length) {
  if (std::uint64_t{data_offset} + length > layout.file_length) {
    return std::unexpected(IoError::fill_whole_buffer());
  }
  return {};
}

// A loop that a chain walk met: having left `block`, it came back to it
// `blocks` blocks later. Blocks that link on always give their whole payload,
// so from there on the chain repeats the last `period` bytes it gave.
struct ChainLoop {
  std::uint32_t block = 0;
  std::uint64_t blocks = 0;
  std::uint64_t period = 0;
};

// What a chain walk hands its bytes to: `payload(data_offset, length)` takes
// the `length` bytes at absolute offset `data_offset` of the file, and
// `repeat(loop, length)` takes `length` bytes that repeat the last
// `loop.period` bytes taken, over and over; both return
// std::expected<void, IoError>.
template <typename Payload, typename Repeat>
struct ChainSink {
  Payload payload;
  Repeat repeat;
};

// The walk of the chain whose first block is at `offset` for exactly `size`
// bytes, block by block, handing them to `sink` in order: each block's
// payload, then for the last block everything still missing, read past the
// block's end if need be. `read_link(block)` gives the link of a block as a
// std::expected<std::uint32_t, IoError>. A chain that comes back to a block it
// has visited goes round its loop for as long as its size asks; the walk
// notices within a few rounds and hands the rest over as one repeat instead
// of walking on, so no walk takes more steps than its chain has distinct
// blocks, a few times over. Without payloads, `layout.chain_ends` finds the
// last block, and a chain that loops is Corruption naming the lowest block of
// its loop. The walk ends at the first failure.
//
// With `shortcuts` (a ChainShortcuts::Walker), the walk jumps over blocks
// that earlier walks found whole, without handing over their bytes, and
// records what it learns: only for sinks that need no bytes, as a check's.
//
// walk_block_chain takes a walk from start to end; walks taken step by step
// in turn let the reads of their links overlap. All that is referred to
// must outlive the walk.
template <typename ReadLink, typename Sink, typename Shortcuts = NoShortcuts>
class ChainWalk {
 public:
  ChainWalk(const ChainLayout& layout, ReadLink& read_link, Sink& sink, std::uint32_t offset,
            std::uint32_t size, Shortcuts& shortcuts)
      : layout_(layout),
        read_link_(read_link),
        sink_(sink),
        shortcuts_(shortcuts),
        offset_(offset),
        payload_(layout.block_size - BLOCK_LINK_SIZE),
        remaining_(size),
        block_(offset),
        cycle_(offset) {
    if (size == 0) {
      done_ = true;
      return;
    }
    if (auto refused = refuse_chain_longer_than_file(layout, size); !refused) {
      finish(std::move(refused));
      return;
    }
    if (payload_ == 0) {
      // Nothing is gathered before the last block: go straight to where the
      // chain stops.
      auto last = layout.chain_ends->last_block(block_, read_link_);
      if (!last) {
        finish(std::unexpected(std::move(last).error()));
        return;
      }
      block_ = *last;
    }
    shortcuts_.begin_walk();
  }

  // The block whose link the next step reads.
  std::uint32_t block() const noexcept { return block_; }

  // Whether the walk has ended, and how: success, or its first failure.
  bool done() const noexcept { return done_; }
  const std::expected<void, DatError>& result() const noexcept { return result_; }

  // Takes the walk through one block (or one shortcut); false once it has ended.
  bool step() {
    if (done_) return false;
    if (const auto shortcut = payload_ == 0 ? std::nullopt : shortcuts_.find(block_)) {
      jump(*shortcut);
      return !done_;
    }
    shortcuts_.pass(block_, consumed_, false);

    auto link = read_link_(block_);
    if (!link) return end_at_block(std::unexpected(std::move(link).error()));
    const std::uint32_t data_offset = block_ + BLOCK_LINK_SIZE;  // wraps like the stored offsets

    if (*link == 0) {
      // The last block supplies everything still missing, read past its end if need be.
      if (auto taken = sink_.payload(data_offset, remaining_); !taken) {
        return end_at_block(std::unexpected(std::move(taken).error()));
      }
      return end_at_block({});
    }
    if (payload_ == 0) {
      // The walk stopped on a block that links on: the chain loops.
      return finish(std::unexpected(DatError::Corruption{fmt::format(
          "block chain starting at offset {} loops back before its last block, through the "
          "block at offset {} (the lowest of its loop; block size {})",
          offset_, block_, layout_.block_size)}));
    }

    const std::uint32_t chunk = std::min(remaining_, payload_);
    if (auto taken = sink_.payload(data_offset, chunk); !taken) {
      return end_at_block(std::unexpected(std::move(taken).error()));
    }
    if (remaining_ == chunk) return end_at_block({});
    remaining_ -= chunk;
    ++consumed_;
    block_ = *link;
    if (cycle_.revisits(block_)) {
      shortcuts_.end_walk_endless();
      if constexpr (!MAY_JUMP) {
        const ChainLoop loop{block_, cycle_.loop_length(), cycle_.loop_length() * payload_};
        if (auto taken = sink_.repeat(loop, remaining_); !taken) {
          return finish(std::unexpected(std::move(taken).error()));
        }
      }
      return finish({});
    }
    return true;
  }

 private:
  // Shortcuts are for sinks that take no bytes: a loop met by a walk that may
  // jump is not handed over as a repeat.
  static constexpr bool MAY_JUMP = !std::is_same_v<std::remove_cvref_t<Shortcuts>, NoShortcuts>;

  // Ends the walk with `result`.
  bool finish(std::expected<void, DatError> result) {
    result_ = std::move(result);
    done_ = true;
    return false;
  }

  // Ends the walk at the current block, which it did not pass whole, with `result`.
  bool end_at_block(std::expected<void, DatError> result) {
    shortcuts_.end_walk(block_, consumed_);
    return finish(std::move(result));
  }

  // Goes through the shortcut from the current block, or ends the walk there
  // when the shortcut reaches as far as the walk needs.
  void jump(const ChainShortcuts::Shortcut& shortcut) {
    shortcuts_.pass(block_, consumed_, true);
    const std::uint64_t blocks_needed = (remaining_ + payload_ - 1) / payload_;
    if (!shortcut.endless && shortcut.blocks < blocks_needed) {
      remaining_ -= static_cast<std::uint32_t>(shortcut.blocks * payload_);
      consumed_ += shortcut.blocks;
      block_ = shortcut.next;
      if (!cycle_.revisits(block_)) return;
      shortcuts_.end_walk_endless();
    } else if (shortcut.endless) {
      shortcuts_.end_walk_endless();
    } else {
      shortcuts_.end_walk(shortcut.next, consumed_ + shortcut.blocks);
    }
    finish({});
  }

  const ChainLayout& layout_;
  ReadLink& read_link_;
  Sink& sink_;
  Shortcuts& shortcuts_;
  std::uint32_t offset_;
  std::uint32_t payload_;
  std::uint32_t remaining_;
  std::uint32_t block_;
  CycleDetector cycle_;
  // Whole blocks passed, for the shortcuts.
  std::uint64_t consumed_ = 0;
  bool done_ = false;
  std::expected<void, DatError> result_;
};

// Takes the walk of ChainWalk from start to end and returns how it ended.
template <typename ReadLink, typename Sink, typename Shortcuts = NoShortcuts>
std::expected<void, DatError> walk_block_chain(const ChainLayout& layout, ReadLink&& read_link,
                                               Sink&& sink, std::uint32_t offset,
                                               std::uint32_t size, Shortcuts&& shortcuts = {}) {
  ChainWalk<std::remove_reference_t<ReadLink>, std::remove_reference_t<Sink>,
            std::remove_reference_t<Shortcuts>>
      walk(layout, read_link, sink, offset, size, shortcuts);
  while (walk.step()) {}
  return walk.result();
}

// The link of `block` read with `read_at(offset, span)`, which fills the span
// from that absolute offset of the archive as ReadOnlyFile::read_exact_at does.
template <typename ReadAt>
std::expected<std::uint32_t, IoError> read_block_link(ReadAt& read_at, std::uint32_t block) {
  std::array<std::uint8_t, BLOCK_LINK_SIZE> link_bytes{};
  if (auto read = read_at(block, std::span(link_bytes)); !read) {
    return std::unexpected(std::move(read).error());
  }
  return decode_fixed32(link_bytes);
}

// Fills the `length` bytes of `bytes` from `position` on with the `period`
// bytes before them (at most `position`), over and over, as a loop's repeat.
void repeat_period(std::span<std::uint8_t> bytes, std::size_t position, std::size_t period,
                   std::size_t length);

// Appends to `buffer`, whose capacity holds them, `length` bytes that repeat
// its last `period` bytes (at most its size) over and over.
void append_repeating(std::vector<std::uint8_t>& buffer, std::uint64_t period,
                      std::uint64_t length);

// Exactly `size` bytes of the chain whose first block is at `offset`, walked
// as walk_block_chain does: `append_payload(data_offset, length, buffer)`
// appends the `length` bytes from `data_offset` to `buffer` (whose capacity
// holds the whole file) and returns std::expected<void, IoError>; a loop's
// repeat is copied from what the buffer already holds.
template <typename ReadLink, typename AppendPayload>
std::expected<std::vector<std::uint8_t>, DatError> gather_block_chain(
    const ChainLayout& layout, ReadLink&& read_link, AppendPayload&& append_payload,
    std::uint32_t offset, std::uint32_t size) {
  // Refused before allocating.
  if (auto refused = refuse_chain_longer_than_file(layout, size); !refused) {
    return std::unexpected(std::move(refused).error());
  }
  try {
    std::vector<std::uint8_t> buffer;
    buffer.reserve(size);
    ChainSink sink{[&](std::uint32_t data_offset, std::uint32_t length) {
                     return append_payload(data_offset, length, buffer);
                   },
                   [&](const ChainLoop& loop, std::uint32_t length) {
                     append_repeating(buffer, loop.period, length);
                     return std::expected<void, IoError>{};
                   }};
    if (auto walked = walk_block_chain(layout, read_link, sink, offset, size); !walked) {
      return std::unexpected(std::move(walked).error());
    }
    return buffer;
  } catch (const std::bad_alloc&) {
    return std::unexpected(
        allocation_failure(fmt::format("{} bytes of the block chain at offset {}", size, offset)));
  }
}

}  // namespace brackenmoor_dat
