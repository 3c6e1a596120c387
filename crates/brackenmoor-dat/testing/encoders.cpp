#include <brackenmoor_dat/testing/encoders.hpp>

#include <algorithm>
#include <cstddef>
#include <span>

#include <brackenmoor_dat/coding.hpp>

namespace brackenmoor_dat::testing {
namespace {

// Writes 32-bit fields one after another into a fixed buffer.
class FieldWriter {
 public:
  explicit FieldWriter(std::span<std::uint8_t> into) noexcept : into_(into) {}

  void u32(std::uint32_t value) {
    encode_fixed32(into_.subspan(position_).first<4>(), value);
    position_ += 4;
  }

  void bytes(std::span<const std::uint8_t> value) {
    std::ranges::copy(value, into_.begin() + static_cast<std::ptrdiff_t>(position_));
    position_ += value.size();
  }

 private:
  std::span<std::uint8_t> into_;
  std::size_t position_ = 0;
};

}  // namespace

std::array<std::uint8_t, HEADER_SIZE> encode_header(const DatHeader& header) {
  std::array<std::uint8_t, HEADER_SIZE> bytes{};
  FieldWriter fields(bytes);
  for (const std::uint32_t value :
       {header.magic, header.block_size, header.file_size, header.dataset, header.subset,
        header.free_head, header.free_tail, header.free_count, header.root_offset,
        header.new_lru, header.old_lru, header.use_lru, header.master_map_id,
        header.engine_version, header.game_version}) {
    fields.u32(value);
  }
  fields.bytes(header.version_string);
  fields.u32(header.version_minor);
  return bytes;
}

std::array<std::uint8_t, FILE_ENTRY_SIZE> encode_file_entry(const DatFileEntry& entry) {
  std::array<std::uint8_t, FILE_ENTRY_SIZE> bytes{};
  FieldWriter fields(bytes);
  for (const std::uint32_t value :
       {entry.bit_flags, entry.id, entry.offset, entry.size, entry.timestamp, entry.version}) {
    fields.u32(value);
  }
  return bytes;
}

std::array<std::uint8_t, NODE_SIZE> encode_node(const DirectoryNode& node) {
  std::array<std::uint8_t, NODE_SIZE> bytes{};
  FieldWriter fields(bytes);
  for (const std::uint32_t branch : node.branches) fields.u32(branch);
  fields.u32(node.entry_count);
  for (const DatFileEntry& entry : node.entry_slots) fields.bytes(encode_file_entry(entry));
  return bytes;
}

}  // namespace brackenmoor_dat::testing
