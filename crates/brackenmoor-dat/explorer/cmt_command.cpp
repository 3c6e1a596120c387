// `cmt`: the combat maneuver table, file 0x30000000, decoded and shown with
// the names of its stances, motions, heights and attack types.
#include <string_view>

#include <fmt/format.h>
#include <brackenmoor_dat/file_type/combat_maneuver_table.hpp>
#include <brackenmoor_dat/record_reader.hpp>

#include "archive_access.hpp"
#include "arguments.hpp"
#include "common_options.hpp"
#include "id_text.hpp"
#include "maneuver_listing.hpp"
#include "motion_command_id.hpp"

namespace brackenmoor_dat::explorer {

extern const Command CMT_COMMAND;

namespace {

// A stance by its motion command name or its id. Names begin with a letter,
// so a text that reads as a number is an id.
std::expected<std::uint32_t, std::string> parse_stance(std::string_view text) {
  auto stance = parse_number(text);
  if (!stance) stance = motion_command_id(text);
  if (!stance) {
    return std::unexpected(fmt::format(
        "unknown stance '{}' (give a motion command name, as SwordShieldCombat, or an id, as "
        "0x80000040)",
        text));
  }
  return *stance;
}

constexpr OptionDefinition JSON_OPTION{
    .long_name = "json",
    .help =
        "print a JSON object: the table's id (id, a number, and id_hex, as text, "
        "\"0x30000000\") and its rows, an array of objects with the keys style, attack_height, "
        "attack_type, min_skill_level and motion (the stored numbers) and style_name, "
        "attack_height_name, attack_type_name and motion_name (their names, null when unnamed)"};

constexpr OptionDefinition STANCE_OPTION{
    .long_name = "stance",
    .short_names = "s",
    .value_name = "NAME|ID",
    .help =
        "keep only the rows of one stance, by its exact motion command name "
        "(SwordShieldCombat) or its id in hex with 0x or in decimal (0x80000040)",
    .parse = parse_stance};

constexpr const OptionDefinition* OPTIONS[] = {&JSON_OPTION, &STANCE_OPTION};

constexpr Paragraph DESCRIPTION[] = {
    {"Decodes the combat maneuver table, file 0x30000000, and shows its rows in file order: the "
     "stance and the motion by their motion command names (the bare 0x id when the vocabulary "
     "has no name for it), the attack height (High, Medium, Low or Unknown with the stored "
     "number), the attack type (Slash for 0x04, other codes in hex) and the minimum skill "
     "level."},
    {"The table is read as cat reads it: when its compressed stream ends before the size it "
     "declares, it is damaged, and cmt reports it and shows no rows."},
};

// What `cmt` is asked.
struct CombatManeuverTableOptions {
  std::string_view archive;
  bool json = false;
  // Keep only the rows of this stance (a motion command id).
  std::optional<std::uint32_t> stance;
};

int run_combat_maneuver_table(const CombatManeuverTableOptions& options, const Console& console) {
  const auto database = open_archive(options.archive, console);
  if (!database) return EXIT_FAILED;
  // Read whole and checked, so that a table whose stream falls short of its
  // declared size is damage and not a table of fewer rows.
  const auto bytes = read_file(*database, file_type::COMBAT_MANEUVER_TABLE_ID, console);
  if (!bytes) return EXIT_FAILED;
  RecordReader reader(*bytes);
  const auto table = file_type::decode_combat_maneuver_table(reader);
  if (!table) {
    report_failure(console,
                   fmt::format("decoding the combat maneuver table {}",
                               format_id(file_type::COMBAT_MANEUVER_TABLE_ID)),
                   table.error().message());
    return EXIT_FAILED;
  }
  const auto rows = rows_of_stance(*table, options.stance);
  if (options.json) {
    fmt::print(console.out, "{}", maneuver_listing_json(table->id, rows));
    return EXIT_OK;
  }
  std::string heading = fmt::format("combat maneuver table {}: ", format_id(table->id));
  if (options.stance) {
    heading += fmt::format("{} of {} rows, stance {}", rows.size(), table->combat_maneuvers.size(),
                           motion_name_or_id(*options.stance));
  } else {
    heading += fmt::format("{} rows", rows.size());
  }
  fmt::print(console.out, "{}\n{}", heading, maneuver_listing_text(rows));
  return EXIT_OK;
}

int run(const Arguments& arguments, const Console& console) {
  CombatManeuverTableOptions options{.archive = arguments.operands()[0],
                                     .json = arguments.has(JSON_OPTION),
                                     .stance = std::nullopt};
  if (const auto stance = arguments.value(STANCE_OPTION)) options.stance = stance->number;
  return run_combat_maneuver_table(options, console);
}

}  // namespace

const Command CMT_COMMAND{.name = "cmt",
                          .summary = "show the combat maneuver table",
                          .operands = ARCHIVE_OPERANDS,
                          .options = OPTIONS,
                          .description = DESCRIPTION,
                          .run = run};

}  // namespace brackenmoor_dat::explorer
