/// \file
/// BlockList: where the stored bytes of one block chain lie in the archive
/// file, found once by DatDatabase::list_blocks, so that any part of them can
/// then be read (DatDatabase::read_blocks) without walking the chain again.
#pragma once

#include <cstdint>
#include <vector>

namespace brackenmoor_dat {

/// The blocks of a chain that give its `size` stored bytes, in the order they
/// give them. A block gives its bytes from its data, which starts right after
/// its 4-byte link: every block but the last gives `payload` bytes, the last
/// one what is still missing of `size` (read past its block's end if need be).
///
/// A chain that comes back to a block it has already visited loops. Then each
/// listed block gives `payload` bytes, and after them the chain goes on
/// repeating its last `looping_blocks` blocks, in order, until `size` bytes
/// are given.
///
/// Holds one 4-byte offset per block listed, so its memory is that of the
/// links read to find them.
struct BlockList {
  /// The count of bytes the chain gives.
  std::uint32_t size = 0;
  /// The count of bytes every block but the last gives: the block size less
  /// its link, in unsigned 32-bit arithmetic. That is 0 for blocks of 4
  /// bytes, where the last block gives everything, and more than any size for
  /// blocks of fewer than 4, where the first does.
  std::uint32_t payload = 0;
  /// The absolute offset of each block's data (its offset + 4, wrapping in
  /// 32 bits as stored offsets do), in chain order; empty only when `size` is 0.
  std::vector<std::uint32_t> data_offsets;
  /// 0 for a chain that ends. Otherwise how many of the last blocks of
  /// `data_offsets` the chain repeats after them: at least 1, at most all.
  std::uint32_t looping_blocks = 0;

  /// Lists are equal when every field is.
  friend bool operator==(const BlockList&, const BlockList&) = default;
};

}  // namespace brackenmoor_dat
