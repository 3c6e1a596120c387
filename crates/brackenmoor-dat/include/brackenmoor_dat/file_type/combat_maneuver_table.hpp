/// \file
/// CombatManeuverTable: the table of combat maneuvers, stored as one file of the
/// portal archive. For every combat stance it lists the maneuvers available:
/// attack height, attack type, minimum skill level and the motion that plays.
///
/// Stored form, all integers unsigned 32-bit little-endian, no gaps:
///   id, num_combat_maneuvers, then num_combat_maneuvers rows of
///   style, attack_height, attack_type, min_skill_level, motion.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include <brackenmoor_dat/export.hpp>
#include <brackenmoor_dat/read_error.hpp>
#include <brackenmoor_dat/record_reader.hpp>

namespace brackenmoor_dat::file_type {

/// The file id under which the portal archive stores its combat maneuver table;
/// the table's own `id` repeats it.
inline constexpr std::uint32_t COMBAT_MANEUVER_TABLE_ID = 0x30000000;
/// Length of the table's fields before its rows: `id` and `num_combat_maneuvers`.
inline constexpr std::size_t COMBAT_MANEUVER_TABLE_HEAD_SIZE = 8;
/// Length of one stored row: five 4-byte integers.
inline constexpr std::size_t COMBAT_MANEUVER_SIZE = 20;

/// The attack height High; with Medium and Low the only heights a row may
/// name, any other value being no height.
inline constexpr std::uint32_t ATTACK_HEIGHT_HIGH = 1;
/// The attack height Medium.
inline constexpr std::uint32_t ATTACK_HEIGHT_MEDIUM = 2;
/// The attack height Low.
inline constexpr std::uint32_t ATTACK_HEIGHT_LOW = 3;
/// The attack type code of Slash, the one attack type this library names.
inline constexpr std::uint32_t ATTACK_TYPE_SLASH = 0x04;

/// One row of the table. `style` is the stance and `motion` the motion that
/// plays, both motion command ids; no field is validated.
struct CombatManeuver {
  std::uint32_t style = 0;            ///< The stance, a motion command id.
  std::uint32_t attack_height = 0;    ///< ATTACK_HEIGHT_HIGH, _MEDIUM, _LOW, or no height.
  std::uint32_t attack_type = 0;      ///< The attack type code (ATTACK_TYPE_SLASH...).
  std::uint32_t min_skill_level = 0;  ///< The skill level from which the row applies.
  std::uint32_t motion = 0;           ///< The motion that plays, a motion command id.

  /// Rows are equal when every field is.
  friend bool operator==(const CombatManeuver&, const CombatManeuver&) = default;
};

/// The decoded table: its own id and its rows in file order. The stored row
/// count is not kept; it equals combat_maneuvers.size().
struct CombatManeuverTable {
  std::uint32_t id = 0;                          ///< The table's own id, as stored.
  std::vector<CombatManeuver> combat_maneuvers;  ///< The rows, in file order.

  /// Tables are equal when their ids and rows are.
  friend bool operator==(const CombatManeuverTable&, const CombatManeuverTable&) = default;
};

/// The display name of a value that is no attack height.
inline constexpr std::string_view UNKNOWN_ATTACK_HEIGHT_NAME = "Unknown";

/// The name of an attack height: 1 "High", 2 "Medium", 3 "Low"; nothing for any
/// other value.
BRACKENMOOR_DAT_EXPORT std::optional<std::string_view> known_attack_height_name(
    std::uint32_t attack_height) noexcept;

/// The display name of an attack height: its known name, else "Unknown".
BRACKENMOOR_DAT_EXPORT std::string_view attack_height_name(std::uint32_t attack_height) noexcept;

/// The name of an attack type: ATTACK_TYPE_SLASH "Slash"; nothing for any
/// other code, which has no name.
BRACKENMOOR_DAT_EXPORT std::optional<std::string_view> known_attack_type_name(
    std::uint32_t attack_type) noexcept;

/// Decodes one row at the reader's position; failures carry the note
/// "While parsing field '{}' in CombatManeuver" and leave the position at the row.
BRACKENMOOR_DAT_EXPORT std::expected<CombatManeuver, ReadError> decode_combat_maneuver(
    RecordReader& reader);

/// Decodes a table at the reader's position, reading exactly its 8 + 20 × count
/// bytes and nothing after them. Rows are appended one at a time, so a damaged
/// count fails at the end of the data without reserving room for it. A failure
/// carries the failing field's note, innermost first ("... in CombatManeuver",
/// then "While parsing field 'combat_maneuvers' in CombatManeuverTable"), and
/// leaves the position at the table's first byte.
BRACKENMOOR_DAT_EXPORT std::expected<CombatManeuverTable, ReadError> decode_combat_maneuver_table(
    RecordReader& reader);

}  // namespace brackenmoor_dat::file_type
