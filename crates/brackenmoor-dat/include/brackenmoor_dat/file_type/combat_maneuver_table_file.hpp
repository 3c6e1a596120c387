/// \file
/// The combat maneuver table as the portal archive stores it: file
/// COMBAT_MANEUVER_TABLE_ID, fetched from an open archive and decoded in one step.
#pragma once

#include <cstddef>
#include <expected>
#include <string>

#include <brackenmoor_dat/dat_database.hpp>
#include <brackenmoor_dat/export.hpp>
#include <brackenmoor_dat/file_type/combat_maneuver_table.hpp>

namespace brackenmoor_dat::file_type {

/// Why the table could not be had: its file could not be fetched, or the fetched
/// bytes do not decode as a table.
struct CombatManeuverTableFailure {
  /// Where getting the table failed.
  enum class Step {
    Fetch,   ///< DatDatabase::get_file failed.
    Decode,  ///< The fetched bytes do not decode as a table.
  };

  /// Where getting the table failed.
  Step step = Step::Fetch;
  /// With Decode, the number of bytes fetched; 0 with Fetch.
  std::size_t fetched_size = 0;
  /// The one-line message of the DatError (Fetch) or of the record reader's error (Decode).
  std::string message;
};

/// Fetches file COMBAT_MANEUVER_TABLE_ID from `database` and decodes a table from
/// its first byte; bytes after the table are not examined. The table's own id is
/// returned as stored, not compared with the file id. Fails at Fetch with the
/// message of get_file's DatError (NotFound, Io, Corruption, Other), or at
/// Decode with the record reader's message and the field notes.
BRACKENMOOR_DAT_EXPORT std::expected<CombatManeuverTable, CombatManeuverTableFailure>
read_combat_maneuver_table(const DatDatabase& database);

}  // namespace brackenmoor_dat::file_type
