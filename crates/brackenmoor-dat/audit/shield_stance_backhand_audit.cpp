// The audit program's entry: it hands the registry of checks and the command
// line to the check runner, which selects, runs and reports them. The program's
// archive-backed check, the shield stance Backhand audit, is defined here too.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <brackenmoor_dat/brackenmoor_dat.hpp>
#include <brackenmoor_dat/file_type/combat_maneuver_table.hpp>
#include <brackenmoor_dat/record_reader.hpp>
#include <brackenmoor_dat/utils.hpp>
#include <check_runner/check.hpp>
#include <check_runner/debug_format.hpp>
#include <check_runner/expect.hpp>
#include <check_runner/main.hpp>
#include <check_runner/output_capture.hpp>
#include <fmt/format.h>

#include "common/motion_command_names.hpp"

namespace {

namespace file_type = brackenmoor_dat::file_type;
using common::motion_command_names::motion_command_name;

// The portal archive's file that holds the combat maneuver table; the decoded
// table's own id must repeat it.
constexpr std::uint32_t TABLE_FILE_ID = file_type::COMBAT_MANEUVER_TABLE_ID;
// The `style` of the rows under the sword-and-shield stance.
constexpr std::uint32_t SHIELD_STANCE = 0x80000040;
static_assert(motion_command_name(SHIELD_STANCE) == "SwordShieldCombat");
// A motion is a Backhand motion when its name holds this text, ASCII case aside.
constexpr std::string_view BACKHAND_KEY = "backhand";
// The stance has one Backhand row per attack height, each a Slash.
constexpr std::size_t EXPECTED_BACKHAND_ROWS = 3;
constexpr std::uint32_t EXPECTED_ATTACK_TYPE = file_type::ATTACK_TYPE_SLASH;

// True when `text`, with the ASCII letters A to Z taken as a to z, contains
// `lower_case_key` (which must hold no upper-case ASCII letter).
constexpr bool contains_ignoring_ascii_case(std::string_view text, std::string_view lower_case_key) noexcept {
  const auto lower = [](char letter) {
    return letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
  };
  for (std::size_t start = 0; start + lower_case_key.size() <= text.size(); ++start) {
    std::size_t matched = 0;
    while (matched < lower_case_key.size() && lower(text[start + matched]) == lower_case_key[matched]) ++matched;
    if (matched == lower_case_key.size()) return true;
  }
  return false;
}

// True when the motion command `motion` has a name and that name contains the
// Backhand key without regard to ASCII case. A motion without a name never is.
constexpr bool is_backhand_motion(std::uint32_t motion) noexcept {
  const std::optional<std::string_view> name = motion_command_name(motion);
  return name.has_value() && contains_ignoring_ascii_case(*name, BACKHAND_KEY);
}

static_assert(is_backhand_motion(0x1000005E) && is_backhand_motion(0x1000005F) && is_backhand_motion(0x10000060),
              "BackhandHigh, BackhandMed and BackhandLow are the vocabulary's Backhand motions");

// The text that stands for a motion command id in the findings: "Name (0x1000005E)"
// when the vocabulary names it, else the id alone, "0x1000FFFF".
std::string motion_label(std::uint32_t motion) {
  if (const std::optional<std::string_view> name = motion_command_name(motion)) {
    return fmt::format("{} (0x{:08X})", *name, motion);
  }
  return fmt::format("0x{:08X}", motion);
}

using RowReferences = std::vector<std::reference_wrapper<const file_type::CombatManeuver>>;

// The findings: the stance's row and motion counts, its distinct motions in
// ascending id order, then each Backhand row in table order. Written as one
// piece, so that uncaptured output keeps it together.
void print_findings(const RowReferences& shield_rows, const std::set<std::uint32_t>& unique_motions,
                    const RowReferences& backhand_rows) {
  std::string findings;
  auto out = std::back_inserter(findings);
  fmt::format_to(out, "Shield stance has {} maneuvers; {} unique motions; Backhand* motions found: {}\n",
                 shield_rows.size(), unique_motions.size(), backhand_rows.size());
  fmt::format_to(out, "\nUnique motions in SwordShieldCombat rows:\n");
  for (const std::uint32_t motion : unique_motions) fmt::format_to(out, "  - {}\n", motion_label(motion));
  fmt::format_to(out,
                 "\nWiki-vs-data finding: lorewell Combat page omits Backhand under SwordShieldCombat, "
                 "but retail CMT 0x{:08X} contains {} Backhand* row(s):\n",
                 TABLE_FILE_ID, backhand_rows.size());
  for (const file_type::CombatManeuver& row : backhand_rows) {
    fmt::format_to(out, "  stance=0x{:08X} height={} type=0x{:04X} min_skill={} motion={}\n", row.style,
                   file_type::attack_height_name(row.attack_height), row.attack_type, row.min_skill_level,
                   motion_label(row.motion));
  }
  check_runner::write_output(findings);
}

}  // namespace

// Reads the combat maneuver table out of the portal archive and shows that the
// sword-and-shield stance has exactly three Backhand rows, one per attack
// height, each a Slash, printing its evidence; skips when there is no archive.
check_runner::CheckResult shield_stance_has_three_backhand_rows() {
  const std::optional<std::filesystem::path> path = brackenmoor_dat::utils::get_portal_dat_path();
  if (!path) {
    check_runner::print("Skipping shield-stance Backhand audit: portal.dat not found (set BRACKENMOOR_PORTAL_DAT)\n");
    return {};
  }
  const auto database = brackenmoor_dat::DatDatabase::open(*path);
  if (!database) check_runner::stop("open portal.dat: {}", database.error().debug());

  const auto bytes = database->get_file(TABLE_FILE_ID);
  if (!bytes) check_runner::stop("read CombatManeuverTable 0x{:08X}: {}", TABLE_FILE_ID, bytes.error().message());

  brackenmoor_dat::RecordReader reader(*bytes);
  const auto table = file_type::decode_combat_maneuver_table(reader);
  if (!table) {
    check_runner::stop("parse CombatManeuverTable 0x{:08X} ({} bytes): {}", TABLE_FILE_ID, bytes->size(),
                       table.error().message());
  }
  check_runner::expect_eq(table->id, TABLE_FILE_ID,
                          "CombatManeuverTable self-id mismatch: expected 0x{:08X}, got 0x{:08X}", TABLE_FILE_ID,
                          table->id);

  RowReferences shield_rows;
  for (const file_type::CombatManeuver& row : table->combat_maneuvers) {
    if (row.style == SHIELD_STANCE) shield_rows.emplace_back(row);
  }
  if (shield_rows.empty()) {
    check_runner::stop(
        "expected at least one row for SwordShieldCombat (0x{:08X}); CMT 0x{:08X} has {} total rows but zero "
        "shield rows \u2014 either the stance constant is wrong or the CMT layout has changed",
        SHIELD_STANCE, TABLE_FILE_ID, table->combat_maneuvers.size());
  }

  std::set<std::uint32_t> unique_motions;
  for (const file_type::CombatManeuver& row : shield_rows) unique_motions.insert(row.motion);
  RowReferences backhand_rows;
  for (const file_type::CombatManeuver& row : shield_rows) {
    if (is_backhand_motion(row.motion)) backhand_rows.emplace_back(row);
  }
  print_findings(shield_rows, unique_motions, backhand_rows);

  check_runner::expect_eq(backhand_rows.size(), EXPECTED_BACKHAND_ROWS,
                          "expected exactly 3 Backhand* rows under SwordShieldCombat in retail CMT 0x{:08X} (one "
                          "per AttackHeight, all Slash); found {}",
                          TABLE_FILE_ID, backhand_rows.size());
  std::set<std::uint32_t> heights;
  for (const file_type::CombatManeuver& row : backhand_rows) heights.insert(row.attack_height);
  const std::set<std::uint32_t> expected_heights{file_type::ATTACK_HEIGHT_HIGH, file_type::ATTACK_HEIGHT_MEDIUM,
                                                 file_type::ATTACK_HEIGHT_LOW};
  check_runner::expect_eq(
      heights, expected_heights,
      "expected the 3 Backhand rows to cover AttackHeight Low/Medium/High (1/2/3); got heights {}",
      check_runner::debug_format(heights));
  for (const file_type::CombatManeuver& row : backhand_rows) {
    check_runner::expect_eq(
        row.attack_type, EXPECTED_ATTACK_TYPE,
        "expected each Backhand row under SwordShieldCombat to be AttackType::Slash (0x04), got 0x{:04X} for "
        "height {}",
        row.attack_type, file_type::attack_height_name(row.attack_height));
  }
  return {};
}

namespace {

// The files that define the checks, relative to the repository root.
constexpr std::string_view MOTION_COMMAND_NAMES_SOURCE =
    "crates/brackenmoor-dat/audit/common/motion_command_names.cpp";
constexpr std::string_view SHIELD_STANCE_AUDIT_SOURCE =
    "crates/brackenmoor-dat/audit/shield_stance_backhand_audit.cpp";

// A check that runs when selected and passes by returning, whose function name
// (the last scope of `full_name`) starts at `line` and `column` of `source_file`.
constexpr check_runner::CheckDescriptor returning_check(std::string_view full_name,
                                                        std::string_view source_file, std::size_t line,
                                                        std::size_t column, check_runner::CheckBody body) {
  const std::size_t scope_end = full_name.rfind("::");
  const std::size_t name_length =
      scope_end == std::string_view::npos ? full_name.size() : full_name.size() - scope_end - 2;
  return {
      .full_name = full_name,
      .source_file = source_file,
      .start_line = line,
      .start_column = column,
      .end_line = line,
      .end_column = column + name_length,
      .ignored = false,
      .stop_expectation = check_runner::StopExpectation::No,
      .expected_stop_message = {},
      .body = body,
  };
}

namespace vocabulary_checks = common::motion_command_names::tests;

// Every check of the program, in ascending byte order of full name, the order
// in which the runner starts them.
constexpr std::array REGISTRY{
    returning_check("common::motion_command_names::tests::classify_known_commands",
                    MOTION_COMMAND_NAMES_SOURCE, 39, 27, vocabulary_checks::classify_known_commands),
    returning_check("common::motion_command_names::tests::lookup_known_commands",
                    MOTION_COMMAND_NAMES_SOURCE, 23, 27, vocabulary_checks::lookup_known_commands),
    returning_check("common::motion_command_names::tests::table_is_strictly_sorted_for_binary_search",
                    MOTION_COMMAND_NAMES_SOURCE, 18, 27,
                    vocabulary_checks::table_is_strictly_sorted_for_binary_search),
    returning_check("shield_stance_has_three_backhand_rows", SHIELD_STANCE_AUDIT_SOURCE, 110, 27,
                    shield_stance_has_three_backhand_rows),
};
static_assert(check_runner::names_strictly_ascending(REGISTRY));

// The environment settings the checks read, described by --help.
constexpr std::array<check_runner::EnvironmentSetting, 1> ENVIRONMENT_SETTINGS{{
    {"BRACKENMOOR_PORTAL_DAT", "Path of the portal archive to audit (default: dats/portal.dat in the source tree)"},
}};

}  // namespace

int main(int argc, char** argv) {
  check_runner::run_main(REGISTRY, argc, argv, ENVIRONMENT_SETTINGS);
  return 0;
}
