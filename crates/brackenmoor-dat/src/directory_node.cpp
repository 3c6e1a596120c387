#include <brackenmoor_dat/internal/directory_node.hpp>

#include <brackenmoor_dat/coding.hpp>
#include <brackenmoor_dat/record_reader.hpp>

namespace brackenmoor_dat {

std::expected<DirectoryNode, ReadError> decode_directory_node(
    std::span<const std::uint8_t, NODE_SIZE> bytes) {
  DirectoryNode node;
  for (std::size_t slot = 0; slot < BRANCH_SLOT_COUNT; ++slot) {
    node.branches[slot] = decode_fixed32(bytes.subspan(slot * 4).first<4>());
  }
  node.entry_count = decode_fixed32(bytes.subspan<ENTRY_COUNT_OFFSET, 4>());

  // Entries lie back to back from slot 0. While they all lie inside the node
  // none can fail, and they decode straight from its bytes.
  if (node.entry_count <= ENTRY_SLOT_COUNT) {
    for (std::uint32_t index = 0; index < node.entry_count; ++index) {
      node.entry_slots[index] = decode_file_entry(
          bytes.subspan(ENTRY_TABLE_OFFSET + index * FILE_ENTRY_SIZE).first<FILE_ENTRY_SIZE>());
    }
    return node;
  }
  // An entry past the node's end fails in its first field for lack of data.
  RecordReader reader(bytes, ENTRY_TABLE_OFFSET);
  for (std::uint32_t index = 0; index < node.entry_count; ++index) {
    auto entry = decode_file_entry(reader);
    if (!entry) return std::unexpected(std::move(entry).error());
    node.entry_slots[index] = *entry;
  }
  return node;
}

}  // namespace brackenmoor_dat
