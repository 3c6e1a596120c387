// A directory node: 1716 bytes stored as a block chain. Bytes 0-247 are 62
// branch slots (child node offsets, 0 = none), bytes 248-251 the entry count,
// bytes 252-1715 61 entry slots of 24 bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

#include <brackenmoor_dat/dat_file_entry.hpp>
#include <brackenmoor_dat/export.hpp>
#include <brackenmoor_dat/read_error.hpp>

namespace brackenmoor_dat {

// Number of branch slots, slot 0 first.
inline constexpr std::size_t BRANCH_SLOT_COUNT = 62;
// Number of entry slots, slot 0 first.
inline constexpr std::size_t ENTRY_SLOT_COUNT = 61;
// Byte offset of the entry count within a node.
inline constexpr std::size_t ENTRY_COUNT_OFFSET = BRANCH_SLOT_COUNT * 4;
// Byte offset of entry slot 0 within a node.
inline constexpr std::size_t ENTRY_TABLE_OFFSET = ENTRY_COUNT_OFFSET + 4;
// Length of a node: 62 * 4 + 4 + 61 * 24 = 1716 bytes.
inline constexpr std::size_t NODE_SIZE = ENTRY_TABLE_OFFSET + ENTRY_SLOT_COUNT * FILE_ENTRY_SIZE;

// A node's contents. Only entry slots 0 to entry_count - 1 are in use.
struct DirectoryNode {
  std::array<std::uint32_t, BRANCH_SLOT_COUNT> branches{};
  std::uint32_t entry_count = 0;
  std::array<DatFileEntry, ENTRY_SLOT_COUNT> entry_slots{};

  // A node is a leaf when branch slot 0 holds 0.
  bool is_leaf() const noexcept { return branches[0] == 0; }

  friend bool operator==(const DirectoryNode&, const DirectoryNode&) = default;
};

// Decodes a node: all branch slots, the entry count, and entries 0 to
// entry_count - 1 in order (later slots stay zero). A count of 62 or more fails
// at entry 61's `bit_flags` with "failed to fill whole buffer".
BRACKENMOOR_DAT_EXPORT std::expected<DirectoryNode, ReadError> decode_directory_node(
    std::span<const std::uint8_t, NODE_SIZE> bytes);

}  // namespace brackenmoor_dat
