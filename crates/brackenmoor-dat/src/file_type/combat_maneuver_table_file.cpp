/*
 * Fetches the combat maneuver table's file from an archive and decodes it, telling a failed fetch
 * from a failed decode.
 */
#include <brackenmoor_dat/file_type/combat_maneuver_table_file.hpp>

#include <utility>

#include <brackenmoor_dat/record_reader.hpp>

namespace brackenmoor_dat::file_type {

std::expected<CombatManeuverTable, CombatManeuverTableFailure> read_combat_maneuver_table(
    const DatDatabase& database) {
  using Step = CombatManeuverTableFailure::Step;
  const auto bytes = database.get_file(COMBAT_MANEUVER_TABLE_ID);
  if (!bytes) {
    return std::unexpected(CombatManeuverTableFailure{
        .step = Step::Fetch, .fetched_size = 0, .message = bytes.error().message()});
  }
  RecordReader reader(*bytes);
  auto table = decode_combat_maneuver_table(reader);
  if (!table) {
    // The size shows how much the decoder had to work with: 13 for a file of 13 bytes.
    return std::unexpected(CombatManeuverTableFailure{
        .step = Step::Decode, .fetched_size = bytes->size(), .message = table.error().message()});
  }
  // The decoder's result has another error type, so the table itself is moved out.
  return std::move(*table);
}

}  // namespace brackenmoor_dat::file_type
