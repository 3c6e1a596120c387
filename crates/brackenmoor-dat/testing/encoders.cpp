/*
 * Turns in-memory records into their stored bytes. Each encoder makes a zeroed buffer of the
 * record's full size, then lets a FieldWriter fill it from the front, so the order of the writes
 * is the file layout. Nodes are built from encoded entries, which keeps the entry layout in one
 * place.
 */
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
  // Keeps a view and not a copy, so the buffer must outlive the writer and must not be resized
  // meanwhile.
  explicit FieldWriter(std::span<std::uint8_t> into) noexcept : into_(into) {}

  void u32(std::uint32_t value) {
    // At least 4 bytes must be left here; first<4> gives a span whose size is fixed at compile
    // time.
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
  // These fifteen fields take 60 bytes and the minor version takes 4, which leaves 16 of the 80
  // for the version string between them.
  for (const std::uint32_t value :
       {header.magic, header.block_size, header.file_size, header.dataset, header.subset,
        header.free_head, header.free_tail, header.free_count, header.root_offset, header.new_lru,
        header.old_lru, header.use_lru, header.master_map_id, header.engine_version,
        header.game_version}) {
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
  // The 62 branches take 248 bytes and the count 4, so entry k starts at 252 + 24 * k whatever the
  // count is, and 61 entries end at 1716.
  for (const std::uint32_t branch : node.branches) fields.u32(branch);
  fields.u32(node.entry_count);
  for (const DatFileEntry& entry : node.entry_slots) fields.bytes(encode_file_entry(entry));
  return bytes;
}

std::vector<std::uint8_t> encode_combat_maneuver_table(
    const file_type::CombatManeuverTable& table) {
  const std::size_t row_count = table.combat_maneuvers.size();
  // Sized for the whole table up front, since the writer cannot grow it. The id and count take 8
  // bytes and each row 20, so row 2 starts at byte 48.
  std::vector<std::uint8_t> bytes(file_type::COMBAT_MANEUVER_TABLE_HEAD_SIZE +
                                  file_type::COMBAT_MANEUVER_SIZE * row_count);
  FieldWriter fields(bytes);
  fields.u32(table.id);
  fields.u32(static_cast<std::uint32_t>(row_count));
  for (const file_type::CombatManeuver& row : table.combat_maneuvers) {
    for (const std::uint32_t value :
         {row.style, row.attack_height, row.attack_type, row.min_skill_level, row.motion}) {
      fields.u32(value);
    }
  }
  return bytes;
}

}  // namespace brackenmoor_dat::testing
