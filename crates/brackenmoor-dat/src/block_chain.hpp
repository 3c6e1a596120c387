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
#include <vector>

#include <fmt/format.h>

#include <brackenmoor_dat/archive_format.hpp>
#include <brackenmoor_dat/coding.hpp>
#include <brackenmoor_dat/error.hpp>

#include "chain_ends.hpp"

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

// Walks the chain whose first block is at `offset` for exactly `size` bytes,
// handing each piece of payload, in order, to `take_payload(data_offset,
// length)`, which returns std::expected<void, IoError>; the last block's piece
// is everything still missing, read past the block's end if need be.
// `read_link(block)` gives the link of a block as a
// std::expected<std::uint32_t, IoError>. Without payloads, `layout.chain_ends`
// finds the last block. The first failure is returned.
template <typename ReadLink, typename TakePayload>
std::expected<void, DatError> walk_block_chain(const ChainLayout& layout, ReadLink&& read_link,
                                               TakePayload&& take_payload, std::uint32_t offset,
                                               std::uint32_t size) {
  if (size == 0) return {};
  if (auto refused = refuse_chain_longer_than_file(layout, size); !refused) return refused;
  const std::uint32_t payload = layout.block_size - BLOCK_LINK_SIZE;
  std::uint32_t remaining = size;
  std::uint32_t block = offset;
  while (true) {
    if (payload == 0) {
      // Nothing is gathered before the last block: go straight to where the
      // chain stops.
      auto last = layout.chain_ends->last_block(block, read_link);
      if (!last) return std::unexpected(std::move(last).error());
      block = *last;
    }
    auto link = read_link(block);
    if (!link) return std::unexpected(std::move(link).error());
    const std::uint32_t data_offset = block + BLOCK_LINK_SIZE;  // wraps like the stored offsets

    if (*link == 0) {
      // The last block supplies everything still missing, read past its end if need be.
      if (auto taken = take_payload(data_offset, remaining); !taken) {
        return std::unexpected(std::move(taken).error());
      }
      return {};
    }
    if (payload == 0) {
      // The walk stopped on a block that links on: the chain loops.
      return std::unexpected(DatError::Corruption{fmt::format(
          "block chain starting at offset {} loops back to the block at offset {} before its "
          "last block (block size {})",
          offset, block, layout.block_size)});
    }

    const std::uint32_t chunk = std::min(remaining, payload);
    if (auto taken = take_payload(data_offset, chunk); !taken) {
      return std::unexpected(std::move(taken).error());
    }
    remaining -= chunk;
    if (remaining == 0) return {};
    block = *link;
  }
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

// Exactly `size` bytes of the chain whose first block is at `offset`, walked
// as walk_block_chain does: `append_payload(data_offset, length, buffer)`
// appends the `length` bytes from `data_offset` to `buffer` (whose capacity
// holds the whole file) and returns std::expected<void, IoError>.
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
    const auto take_payload = [&](std::uint32_t data_offset, std::uint32_t length) {
      return append_payload(data_offset, length, buffer);
    };
    if (auto walked = walk_block_chain(layout, read_link, take_payload, offset, size); !walked) {
      return std::unexpected(std::move(walked).error());
    }
    return buffer;
  } catch (const std::bad_alloc&) {
    return std::unexpected(
        allocation_failure(fmt::format("{} bytes of the block chain at offset {}", size, offset)));
  }
}

}  // namespace brackenmoor_dat
