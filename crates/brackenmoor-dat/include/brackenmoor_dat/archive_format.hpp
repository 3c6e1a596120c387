/// \file
/// The layout of an archive file on disk: where the header lies, how long a
/// directory entry, a directory node and a block link are, and where a
/// compressed file declares its plain size. All integers are unsigned 32-bit
/// little-endian (see coding.hpp); every offset below 2^32 is absolute.
///
///   bytes 0-319      not read
///   bytes 320-399    the header (DatHeader)
///   everything else  blocks, reached through offsets in the header and the
///                    directory: each block is a 4-byte link to the next block
///                    of its chain (0: the last block) and block_size - 4 bytes
///                    of payload. A directory node and every file is one chain.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brackenmoor_dat {

/// Absolute file offset of the header's first byte; nothing before it is read.
inline constexpr std::uint32_t HEADER_OFFSET = 320;
/// Length of the header: sixteen 4-byte integers and the 16-byte version string.
inline constexpr std::uint32_t HEADER_SIZE = 80;
/// Length of the header's raw `version_string` field.
inline constexpr std::size_t VERSION_STRING_SIZE = 16;

/// Length of one directory entry (DatFileEntry): six 4-byte integers.
inline constexpr std::uint32_t FILE_ENTRY_SIZE = 24;
/// Bit of an entry's `bit_flags` that marks a file stored LRS-compressed.
inline constexpr std::uint32_t COMPRESSED_FLAG = 0x1;

/// Length of the link at the start of every block: the absolute offset of the
/// chain's next block, 0 in its last block. A block's payload is the
/// header's block_size minus this.
inline constexpr std::uint32_t BLOCK_LINK_SIZE = 4;

/// A directory node's branch slots, slot 0 first, at bytes 0-247: the offset
/// of a child node, or 0 for none. A node whose slot 0 is 0 is a leaf.
inline constexpr std::size_t BRANCH_SLOT_COUNT = 62;
/// A directory node's entry slots, slot 0 first, from ENTRY_TABLE_OFFSET on.
inline constexpr std::size_t ENTRY_SLOT_COUNT = 61;
/// Byte offset within a node of its entry count, the number of entry slots in use.
inline constexpr std::size_t ENTRY_COUNT_OFFSET = BRANCH_SLOT_COUNT * 4;
/// Byte offset within a node of entry slot 0.
inline constexpr std::size_t ENTRY_TABLE_OFFSET = ENTRY_COUNT_OFFSET + 4;
/// Length of a directory node, stored as one block chain: 62 * 4 + 4 + 61 * 24 = 1716 bytes.
inline constexpr std::size_t NODE_SIZE = ENTRY_TABLE_OFFSET + ENTRY_SLOT_COUNT * FILE_ENTRY_SIZE;

/// Length of the plain size that a compressed file declares in its first bytes,
/// before its LRS tokens.
inline constexpr std::uint32_t LRS_DECLARED_SIZE_LENGTH = 4;

}  // namespace brackenmoor_dat
