/*
 * Turns combat maneuver rows into what the explorer prints, as an aligned text table or as a JSON
 * object. The text path sends every value through a label function that falls back to the number
 * when no name is known, while the JSON path keeps each raw number and puts null where a name is
 * missing. The functions share no state. The label functions and maneuver_row_json also serve the
 * table diff, so a change to their output shows in both places.
 */
#include "maneuver_listing.hpp"

#include <algorithm>
#include <string_view>

#include <fmt/format.h>
#include <common/motion_command_names.hpp>

#include "id_text.hpp"
#include "text_table.hpp"

namespace brackenmoor_dat::explorer {

namespace {

using common::motion_command_names::motion_command_name;
using file_type::CombatManeuver;

// `name` as a JSON string, or null when there is none.
nlohmann::ordered_json name_or_null(std::optional<std::string_view> name) {
  if (!name) return nullptr;
  return std::string(*name);
}

}  // namespace

std::vector<CombatManeuver> rows_of_stance(const file_type::CombatManeuverTable& table,
                                           std::optional<std::uint32_t> stance) {
  std::vector<CombatManeuver> rows;
  // Without a stance the test accepts every row, so the result is a full copy of the table; a
  // stance no row has gives an empty list, not an error.
  std::ranges::copy_if(table.combat_maneuvers, std::back_inserter(rows),
                       [&](const CombatManeuver& row) { return !stance || row.style == *stance; });
  return rows;
}

std::string motion_name_or_id(std::uint32_t id) {
  if (const auto name = motion_command_name(id)) return std::string(*name);
  return format_id(id);
}

std::string attack_height_label(std::uint32_t attack_height) {
  if (const auto name = file_type::known_attack_height_name(attack_height))
    return std::string(*name);
  return fmt::format("{} ({})", file_type::UNKNOWN_ATTACK_HEIGHT_NAME, attack_height);
}

std::string attack_type_label(std::uint32_t attack_type) {
  if (const auto name = file_type::known_attack_type_name(attack_type)) return std::string(*name);
  // At least two hex digits are written, so 2 becomes 0x02, and a wider code is not cut: 256
  // becomes 0x100.
  return fmt::format("0x{:02X}", attack_type);
}

std::string maneuver_listing_text(std::span<const CombatManeuver> rows) {
  // The columns here and the cells given to add_row below must keep the same order and number.
  TextTable table(
      {{"STANCE"}, {"HEIGHT"}, {"ATTACK TYPE"}, {"MIN SKILL", Alignment::Right}, {"MOTION"}});
  for (const CombatManeuver& row : rows) {
    table.add_row({motion_name_or_id(row.style), attack_height_label(row.attack_height),
                   attack_type_label(row.attack_type), fmt::to_string(row.min_skill_level),
                   motion_name_or_id(row.motion)});
  }
  return table.render();
}

nlohmann::ordered_json maneuver_row_json(const CombatManeuver& row) {
  return {
      {"style", row.style},
      {"style_name", name_or_null(motion_command_name(row.style))},
      {"attack_height", row.attack_height},
      {"attack_height_name", name_or_null(file_type::known_attack_height_name(row.attack_height))},
      {"attack_type", row.attack_type},
      {"attack_type_name", name_or_null(file_type::known_attack_type_name(row.attack_type))},
      {"min_skill_level", row.min_skill_level},
      {"motion", row.motion},
      {"motion_name", name_or_null(motion_command_name(row.motion))}};
}

std::string maneuver_listing_json(std::uint32_t table_id, std::span<const CombatManeuver> rows) {
  // Made an array explicitly, since a default JSON value is null and an empty listing would then
  // print null instead of [].
  nlohmann::ordered_json listed_rows = nlohmann::ordered_json::array();
  for (const CombatManeuver& row : rows) listed_rows.push_back(maneuver_row_json(row));
  const nlohmann::ordered_json listing{
      {"id", table_id}, {"id_hex", format_id(table_id)}, {"rows", std::move(listed_rows)}};
  return listing.dump(2) + "\n";
}

}  // namespace brackenmoor_dat::explorer
