#include <brackenmoor_dat/internal/directory_node.hpp>

#include <brackenmoor_dat/coding.hpp>
#include <brackenmoor_dat/record_reader.hpp>

namespace brackenmoor_dat {

std::expected<DirectoryNodeHead, ReadError> decode_directory_node_head(
    std::span<const std::uint8_t, NODE_SIZE> bytes) {
  DirectoryNodeHead head;
  for (std::size_t slot = 0; slot < BRANCH_SLOT_COUNT; ++slot) {
    head.branches[slot] = decode_fixed32(bytes.subspan(slot * 4).first<4>());
  }
  head.entry_count = decode_fixed32(bytes.subspan<ENTRY_COUNT_OFFSET, 4>());
  if (head.entry_count <= ENTRY_SLOT_COUNT) return head;
  // Entries lie back to back from slot 0; one past the node's end fails in
  // its first field for lack of data.
  RecordReader reader(bytes, ENTRY_TABLE_OFFSET);
  for (std::uint32_t index = 0; index < head.entry_count; ++index) {
    if (auto entry = decode_file_entry(reader); !entry) {
      return std::unexpected(std::move(entry).error());
    }
  }
  return head;
}

std::expected<DirectoryNode, ReadError> decode_directory_node(
    std::span<const std::uint8_t, NODE_SIZE> bytes) {
  auto head = decode_directory_node_head(bytes);
  if (!head) return std::unexpected(std::move(head).error());
  DirectoryNode node;
  node.branches = head->branches;
  node.entry_count = head->entry_count;
  // While all the entries lie inside the node none can fail, and they decode
  // straight from its bytes.
  for (std::uint32_t index = 0; index < node.entry_count; ++index) {
    node.entry_slots[index] = decode_file_entry(
        bytes.subspan(ENTRY_TABLE_OFFSET + index * FILE_ENTRY_SIZE).first<FILE_ENTRY_SIZE>());
  }
  return node;
}

}  // namespace brackenmoor_dat
