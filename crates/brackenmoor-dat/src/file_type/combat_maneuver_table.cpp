#include <brackenmoor_dat/file_type/combat_maneuver_table.hpp>

#include <array>
#include <span>
#include <utility>

#include <brackenmoor_dat/coding.hpp>

namespace brackenmoor_dat::file_type {
namespace {

// Appends `value` little-endian to `bytes`.
void append_fixed32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  std::array<std::uint8_t, 4> encoded{};
  encode_fixed32(encoded, value);
  bytes.insert(bytes.end(), encoded.begin(), encoded.end());
}

}  // namespace

std::string_view attack_height_name(std::uint32_t attack_height) noexcept {
  switch (attack_height) {
    case ATTACK_HEIGHT_HIGH:
      return "High";
    case ATTACK_HEIGHT_MEDIUM:
      return "Medium";
    case ATTACK_HEIGHT_LOW:
      return "Low";
    default:
      return "Unknown";
  }
}

std::expected<CombatManeuver, ReadError> decode_combat_maneuver(RecordReader& reader) {
  FieldReader fields(reader, "CombatManeuver");
  const CombatManeuver row{
      .style = fields.u32("style"),
      .attack_height = fields.u32("attack_height"),
      .attack_type = fields.u32("attack_type"),
      .min_skill_level = fields.u32("min_skill_level"),
      .motion = fields.u32("motion"),
  };
  return fields.finish(row);
}

std::expected<CombatManeuverTable, ReadError> decode_combat_maneuver_table(RecordReader& reader) {
  FieldReader fields(reader, "CombatManeuverTable");
  const std::uint32_t id = fields.u32("id");
  const std::uint32_t row_count = fields.u32("num_combat_maneuvers");
  CombatManeuverTable table{
      .id = id,
      .combat_maneuvers = fields.sequence("combat_maneuvers", row_count, decode_combat_maneuver),
  };
  return fields.finish(std::move(table));
}

std::vector<std::uint8_t> encode_combat_maneuver_table(const CombatManeuverTable& table) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(COMBAT_MANEUVER_TABLE_HEAD_SIZE + COMBAT_MANEUVER_SIZE * table.combat_maneuvers.size());
  append_fixed32(bytes, table.id);
  append_fixed32(bytes, static_cast<std::uint32_t>(table.combat_maneuvers.size()));
  for (const CombatManeuver& row : table.combat_maneuvers) {
    append_fixed32(bytes, row.style);
    append_fixed32(bytes, row.attack_height);
    append_fixed32(bytes, row.attack_type);
    append_fixed32(bytes, row.min_skill_level);
    append_fixed32(bytes, row.motion);
  }
  return bytes;
}

}  // namespace brackenmoor_dat::file_type
