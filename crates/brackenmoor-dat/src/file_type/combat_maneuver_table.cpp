/*
 * Decodes a combat maneuver table, an id and a row count followed by that many rows, and gives
 * names to attack heights and types. The table decoder passes the row decoder to `sequence`, and
 * each decoder returns its result through `finish`, where a failed read becomes the error.
 */
#include <brackenmoor_dat/file_type/combat_maneuver_table.hpp>

#include <utility>

namespace brackenmoor_dat::file_type {

std::optional<std::string_view> known_attack_height_name(std::uint32_t attack_height) noexcept {
  switch (attack_height) {
    case ATTACK_HEIGHT_HIGH: return "High";
    case ATTACK_HEIGHT_MEDIUM: return "Medium";
    case ATTACK_HEIGHT_LOW: return "Low";
    default: return std::nullopt;
  }
}

std::string_view attack_height_name(std::uint32_t attack_height) noexcept {
  return known_attack_height_name(attack_height).value_or(UNKNOWN_ATTACK_HEIGHT_NAME);
}

std::optional<std::string_view> known_attack_type_name(std::uint32_t attack_type) noexcept {
  // Compares the whole value, so Slash combined with other bits has no name.
  if (attack_type == ATTACK_TYPE_SLASH) return "Slash";
  return std::nullopt;
}

std::expected<CombatManeuver, ReadError> decode_combat_maneuver(RecordReader& reader) {
  FieldReader fields(reader, "CombatManeuver");
  // Braced initializers run in the order written, so this order is the order in which the 20 bytes
  // of a row are read.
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

}  // namespace brackenmoor_dat::file_type
