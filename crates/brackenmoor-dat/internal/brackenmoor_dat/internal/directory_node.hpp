// A directory node decoded: NODE_SIZE bytes stored as a block chain, laid out
// as archive_format.hpp describes (62 branch slots, the entry count, 61 entry
// slots of 24 bytes). Inside the library, its tests and its testing tools only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

#include <brackenmoor_dat/archive_format.hpp>
#include <brackenmoor_dat/dat_file_entry.hpp>
#include <brackenmoor_dat/read_error.hpp>

namespace brackenmoor_dat {

// What comes before a node's entries and tells where a walk goes next: its
// branch slots and its entry count.
struct DirectoryNodeHead {
  std::array<std::uint32_t, BRANCH_SLOT_COUNT> branches{};
  std::uint32_t entry_count = 0;

  // A node is a leaf when branch slot 0 holds 0.
  bool is_leaf() const noexcept { return branches[0] == 0; }
};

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
std::expected<DirectoryNode, ReadError> decode_directory_node(
    std::span<const std::uint8_t, NODE_SIZE> bytes);

// Decodes a node's branch slots and entry count, and fails as
// decode_directory_node does when the entries the count names cannot all be
// decoded (a count of 62 or more). The entries then lie whole in the node's
// bytes, from ENTRY_TABLE_OFFSET.
std::expected<DirectoryNodeHead, ReadError> decode_directory_node_head(
    std::span<const std::uint8_t, NODE_SIZE> bytes);

}  // namespace brackenmoor_dat
