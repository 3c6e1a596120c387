// `cmt`: the combat maneuver table, file 0x30000000, decoded and shown with
// the names of its stances, motions, heights and attack types.
#include <string_view>

#include <fmt/format.h>
#include <brackenmoor_dat/file_type/combat_maneuver_table_file.hpp>

#include "archive_access.hpp"
#include "commands.hpp"
#include "id_text.hpp"
#include "maneuver_listing.hpp"

namespace brackenmoor_dat::explorer {

int run_combat_maneuver_table(const CombatManeuverTableOptions& options, const Console& console) {
  const auto database = open_archive(options.archive, console);
  if (!database) return EXIT_FAILED;
  const auto table = file_type::read_combat_maneuver_table(*database);
  if (!table) {
    // The failed step decides the wording: a fetch failure reads as "reading file 0x30000000", and
    // any other step as a decoding error, so the user can tell a table that could not be read from
    // one that could not be parsed.
    const std::string_view step =
        table.error().step == file_type::CombatManeuverTableFailure::Step::Fetch
            ? "reading file"
            : "decoding the combat maneuver table";
    report_failure(console,
                   fmt::format("{} {}", step, format_id(file_type::COMBAT_MANEUVER_TABLE_ID)),
                   table.error().message);
    return EXIT_FAILED;
  }
  const auto rows = rows_of_stance(*table, options.stance);
  if (options.json) {
    // JSON leaves before the heading is built, so the output stream carries nothing but the
    // listing and can be parsed whole.
    fmt::print(console.out, "{}", maneuver_listing_json(table->id, rows));
    return EXIT_OK;
  }
  std::string heading = fmt::format("combat maneuver table {}: ", format_id(table->id));
  // With a stance the heading gives both counts, such as "2 of 4 rows", so a filter that matches
  // nothing is not mistaken for an empty table.
  if (options.stance) {
    heading += fmt::format("{} of {} rows, stance {}", rows.size(), table->combat_maneuvers.size(),
                           motion_name_or_id(*options.stance));
  } else {
    heading += fmt::format("{} rows", rows.size());
  }
  fmt::print(console.out, "{}\n{}", heading, maneuver_listing_text(rows));
  return EXIT_OK;
}

}  // namespace brackenmoor_dat::explorer
