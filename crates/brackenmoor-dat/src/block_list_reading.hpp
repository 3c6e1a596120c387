// Reading the bytes of a BlockList: where in the archive file each byte of
// the chain lies, and the reads that fetch a range of them, blocks that follow
// each other in the file read together.
#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include <brackenmoor_dat/block_list.hpp>
#include <brackenmoor_dat/io_error.hpp>
#include <brackenmoor_dat/read_only_file.hpp>

namespace brackenmoor_dat {

// A run of a chain's bytes that lie one after the other in the archive file:
// `length` bytes from absolute byte `offset`.
struct BlockPiece {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

// Whether a walk could have made `blocks`: a block at least for any byte, and
// a loop only of listed blocks that give bytes.
bool is_walkable(const BlockList& blocks) noexcept;

// The piece of `blocks` (walkable) that holds the chain's byte `position`
// (below its size): from that byte to the end of what its block gives.
BlockPiece piece_at(const BlockList& blocks, std::uint64_t position) noexcept;

// Fills `into` with the bytes of `blocks` (walkable) from `position`, which
// with into.size() stays within its size, read from `file`: one positioned
// read per run of blocks that follow each other in the file (each block's
// link, between two runs of data, read and dropped). Fails with the reads'
// error.
std::expected<void, IoError> read_block_bytes(const ReadOnlyFile& file, const BlockList& blocks,
                                              std::uint64_t position, std::span<std::uint8_t> into);

}  // namespace brackenmoor_dat
