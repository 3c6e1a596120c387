// The audit program's entry: it hands the registry of checks and the command
// line to the check runner, which selects, runs and reports them. The program's
// archive-backed check, the shield stance Backhand audit, is defined here too;
// what it finds in the table is worked out by shield_stance_examination.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string_view>

#include <brackenmoor_dat/brackenmoor_dat.hpp>
#include <brackenmoor_dat/file_type/combat_maneuver_table.hpp>
#include <brackenmoor_dat/file_type/combat_maneuver_table_file.hpp>
#include <check_runner/check.hpp>
#include <check_runner/debug_format.hpp>
#include <check_runner/expect.hpp>
#include <check_runner/main.hpp>
#include <check_runner/output_capture.hpp>

#include "audit_environment.hpp"
#include "check_definitions.hpp"
#include "common/motion_command_names_checks.hpp"
#include "portal_dat_location.hpp"
#include "shield_stance_examination.hpp"

// The shield stance Backhand audit, defined after the entry.
check_runner::CheckResult shield_stance_has_three_backhand_rows();

namespace {

// A check that passes by returning, whose name (full_name's last scope) stands at `definition`.
constexpr check_runner::CheckDescriptor returning_check(std::string_view full_name,
                                                        check_definitions::Position definition,
                                                        check_runner::CheckBody body) {
  const std::size_t scope_end = full_name.rfind("::");
  const std::size_t name_length =
      scope_end == std::string_view::npos ? full_name.size() : full_name.size() - scope_end - 2;
  return {
      .full_name = full_name,
      .source_file = definition.source_file,
      .start_line = definition.line,
      .start_column = definition.column,
      .end_line = definition.line,
      .end_column = definition.column + name_length,
      .ignored = false,
      .stop_expectation = check_runner::StopExpectation::No,
      .expected_stop_message = {},
      .body = body,
  };
}

namespace vocabulary_checks = common::motion_command_names::tests;

// Every check of the program, in ascending byte order of full name, the order in
// which the runner starts them, at the positions the build finds in the sources.
constexpr std::array REGISTRY{
    returning_check("common::motion_command_names::tests::classify_known_commands",
                    check_definitions::classify_known_commands,
                    vocabulary_checks::classify_known_commands),
    returning_check("common::motion_command_names::tests::lookup_known_commands",
                    check_definitions::lookup_known_commands,
                    vocabulary_checks::lookup_known_commands),
    returning_check(
        "common::motion_command_names::tests::table_is_strictly_sorted_for_binary_search",
        check_definitions::table_is_strictly_sorted_for_binary_search,
        vocabulary_checks::table_is_strictly_sorted_for_binary_search),
    returning_check("shield_stance_has_three_backhand_rows",
                    check_definitions::shield_stance_has_three_backhand_rows,
                    shield_stance_has_three_backhand_rows),
};
static_assert(check_runner::names_strictly_ascending(REGISTRY));

namespace file_type = brackenmoor_dat::file_type;

// The portal archive's file that holds the combat maneuver table; the decoded
// table's own id must repeat it.
constexpr std::uint32_t TABLE_FILE_ID = file_type::COMBAT_MANEUVER_TABLE_ID;
// The stance has one Backhand row per attack height, each a Slash.
constexpr std::size_t EXPECTED_BACKHAND_ROWS = 3;
constexpr std::uint32_t EXPECTED_ATTACK_TYPE = file_type::ATTACK_TYPE_SLASH;

// Stops the calling check on a table that could not be had, with a message that
// names the step that failed: reading the table's file, or parsing its bytes.
[[noreturn]] void stop_without_table(const file_type::CombatManeuverTableFailure& failure) {
  if (failure.step == file_type::CombatManeuverTableFailure::Step::Fetch) {
    check_runner::stop("read CombatManeuverTable 0x{:08X}: {}", TABLE_FILE_ID, failure.message);
  }
  check_runner::stop("parse CombatManeuverTable 0x{:08X} ({} bytes): {}", TABLE_FILE_ID,
                     failure.fetched_size, failure.message);
}

}  // namespace

int main(int argc, char** argv) {
  check_runner::run_main(REGISTRY, argc, argv, AUDIT_ENVIRONMENT);
  return 0;
}

// Reads the combat maneuver table out of the portal archive and shows that the
// sword-and-shield stance has exactly three Backhand rows, one per attack
// height, each a Slash, printing its evidence; skips when there is no archive.
check_runner::CheckResult shield_stance_has_three_backhand_rows() {
  using shield_stance_examination::SHIELD_STANCE;
  const std::optional<std::filesystem::path> path = audit_portal_dat_path();
  if (!path) {
    check_runner::print(
        "Skipping shield-stance Backhand audit: portal.dat not found (set BRACKENMOOR_PORTAL_DAT)\n");
    return {};
  }
  const auto database = brackenmoor_dat::DatDatabase::open(*path);
  if (!database) check_runner::stop("open portal.dat: {}", database.error().debug());

  const auto table = file_type::read_combat_maneuver_table(*database);
  if (!table) stop_without_table(table.error());
  check_runner::expect_eq(table->id, TABLE_FILE_ID,
                          "CombatManeuverTable self-id mismatch: expected 0x{:08X}, got 0x{:08X}",
                          TABLE_FILE_ID, table->id);

  const auto findings = shield_stance_examination::examine_shield_stance(table->combat_maneuvers);
  if (findings.shield_rows.empty()) {
    check_runner::stop(
        "expected at least one row for SwordShieldCombat (0x{:08X}); CMT 0x{:08X} has {} total rows "
        "but zero shield rows \u2014 either the stance constant is wrong or the CMT layout has changed",
        SHIELD_STANCE, TABLE_FILE_ID, table->combat_maneuvers.size());
  }
  // Written as one piece, so that uncaptured output keeps it together.
  check_runner::write_output(shield_stance_examination::findings_text(findings, TABLE_FILE_ID));

  check_runner::expect_eq(findings.backhand_rows.size(), EXPECTED_BACKHAND_ROWS,
                          "expected exactly 3 Backhand* rows under SwordShieldCombat in retail CMT "
                          "0x{:08X} (one per AttackHeight, all Slash); found {}",
                          TABLE_FILE_ID, findings.backhand_rows.size());
  const std::set<std::uint32_t> expected_heights{
      file_type::ATTACK_HEIGHT_HIGH, file_type::ATTACK_HEIGHT_MEDIUM, file_type::ATTACK_HEIGHT_LOW};
  check_runner::expect_eq(
      findings.backhand_heights, expected_heights,
      "expected the 3 Backhand rows to cover AttackHeight Low/Medium/High (1/2/3); got heights {}",
      check_runner::debug_format(findings.backhand_heights));
  for (const file_type::CombatManeuver& row : findings.backhand_rows) {
    check_runner::expect_eq(row.attack_type, EXPECTED_ATTACK_TYPE,
                            "expected each Backhand row under SwordShieldCombat to be "
                            "AttackType::Slash (0x04), got 0x{:04X} for height {}",
                            row.attack_type, file_type::attack_height_name(row.attack_height));
  }
  return {};
}
