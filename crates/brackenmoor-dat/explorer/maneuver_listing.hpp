// The listing of combat maneuver table rows that `cmt` prints: aligned text
// columns with names, or a JSON object with numbers and names.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <brackenmoor_dat/file_type/combat_maneuver_table.hpp>
#include <nlohmann/json.hpp>

namespace brackenmoor_dat::explorer {

// The rows of `table` in file order; with `stance`, only those whose style is it.
std::vector<file_type::CombatManeuver> rows_of_stance(const file_type::CombatManeuverTable& table,
                                                      std::optional<std::uint32_t> stance);

// A motion command as shown: its name in the vocabulary, else its bare 0x id.
std::string motion_name_or_id(std::uint32_t id);

// An attack height as shown: High, Medium or Low, else "Unknown (<value>)".
std::string attack_height_label(std::uint32_t attack_height);

// An attack type as shown: Slash for 0x04, else the code in hex (0x02).
std::string attack_type_label(std::uint32_t attack_type);

// A header line (STANCE HEIGHT ATTACK TYPE MIN SKILL MOTION) and one aligned
// line per row.
std::string maneuver_listing_text(std::span<const file_type::CombatManeuver> rows);

// One row as a JSON object: its five numbers (style, attack_height,
// attack_type, min_skill_level, motion), each named field followed by its name
// (style_name, attack_height_name, attack_type_name, motion_name; null when
// the value has no name).
nlohmann::ordered_json maneuver_row_json(const file_type::CombatManeuver& row);

// A JSON object {"id": table_id, "id_hex": "0x30000000", "rows": [...]}, each
// row a maneuver_row_json; ends in a line break.
std::string maneuver_listing_json(std::uint32_t table_id,
                                  std::span<const file_type::CombatManeuver> rows);

}  // namespace brackenmoor_dat::explorer
