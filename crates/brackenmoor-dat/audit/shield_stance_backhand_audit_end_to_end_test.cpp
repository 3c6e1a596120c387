// End-to-end tests of the audit program: the built program runs as a child
// process on archives made by the archive builder, and its whole standard
// output is compared byte for byte, apart from the stop report's source line
// and column and the elapsed time, which are normalised.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <brackenmoor_dat/file_type/combat_maneuver_table.hpp>
#include <brackenmoor_dat/testing/archive_builder.hpp>
#include <brackenmoor_dat/testing/archive_image.hpp>
#include <brackenmoor_dat/testing/encoders.hpp>
#include <brackenmoor_dat/testing/program_runner.hpp>
#include <brackenmoor_dat/testing/temporary_directory.hpp>

namespace {

using brackenmoor_dat::file_type::CombatManeuver;
using brackenmoor_dat::file_type::CombatManeuverTable;
using brackenmoor_dat::testing::ArchiveBuilder;
using brackenmoor_dat::testing::encode_combat_maneuver_table;
using brackenmoor_dat::testing::ProgramRun;
using brackenmoor_dat::testing::run_program;
using brackenmoor_dat::testing::Storage;
using brackenmoor_dat::testing::TemporaryDirectory;

// The check's full registered name. It serves both as the filter that selects the audit alone and
// as the name expected in the reports.
constexpr std::string_view AUDIT = "shield_stance_has_three_backhand_rows";
constexpr std::uint32_t TABLE_FILE_ID = brackenmoor_dat::file_type::COMBAT_MANEUVER_TABLE_ID;

// Motion command ids of the vocabulary used by the fixtures.
constexpr std::uint32_t SWORD_COMBAT = 0x8000003E;
constexpr std::uint32_t SWORD_SHIELD_COMBAT = 0x80000040;
constexpr std::uint32_t DUAL_WIELD_COMBAT = 0x80000046;
constexpr std::uint32_t THRUST_HIGH = 0x1000005A;
constexpr std::uint32_t SLASH_MED = 0x1000005C;
constexpr std::uint32_t BACKHAND_HIGH = 0x1000005E;
constexpr std::uint32_t BACKHAND_MED = 0x1000005F;
constexpr std::uint32_t BACKHAND_LOW = 0x10000060;
// BackhandHigh's command number under a class byte no command has: no name.
constexpr std::uint32_t UNNAMED_MOTION = 0x0000005E;
constexpr std::uint32_t SLASH = 0x04;
constexpr std::uint32_t THRUST = 0x02;

// A table that passes: three Backhand rows under the shield stance, in the
// order Low, High, Medium; Backhand rows under two other stances; a motion
// without a name; a motion used twice.
CombatManeuverTable passing_table() {
  // The fields of a row are style, attack height, attack type, minimum skill and motion; heights
  // are 1 for High, 2 for Medium and 3 for Low. Several expectations below count on this exact
  // content: rows 1 to 7 are under the shield stance, and of those only the three Backhand rows
  // have a minimum skill of 25.
  return CombatManeuverTable{
      .id = TABLE_FILE_ID,
      .combat_maneuvers =
          {
              {SWORD_COMBAT, 1, SLASH, 0, BACKHAND_HIGH},
              {SWORD_SHIELD_COMBAT, 1, THRUST, 0, THRUST_HIGH},
              {SWORD_SHIELD_COMBAT, 2, SLASH, 0, SLASH_MED},
              {SWORD_SHIELD_COMBAT, 3, SLASH, 25, BACKHAND_LOW},
              {SWORD_SHIELD_COMBAT, 1, SLASH, 25, BACKHAND_HIGH},
              {SWORD_SHIELD_COMBAT, 2, SLASH, 25, BACKHAND_MED},
              {SWORD_SHIELD_COMBAT, 2, SLASH, 150, SLASH_MED},
              {SWORD_SHIELD_COMBAT, 1, THRUST, 0, UNNAMED_MOTION},
              {DUAL_WIELD_COMBAT, 3, SLASH, 0, BACKHAND_LOW},
          },
  };
}

// Row indexes of passing_table()'s three shield Backhand rows.
constexpr std::size_t BACKHAND_LOW_ROW = 3;
// These indexes follow the row order in passing_table(); a row inserted before them there shifts
// all three, and the changed tables below would then alter the wrong rows.
constexpr std::size_t BACKHAND_HIGH_ROW = 4;
constexpr std::size_t BACKHAND_MED_ROW = 5;

// Seven shield rows give six motions because SlashMed occurs twice. The motions are listed by
// ascending id, which puts the nameless 0x0000005E first, whereas the Backhand rows keep the order
// of the table: Low, High, Medium.
const std::string PASSING_FINDINGS =
    "Shield stance has 7 maneuvers; 6 unique motions; Backhand* motions found: 3\n"
    "\n"
    "Unique motions in SwordShieldCombat rows:\n"
    "  - 0x0000005E\n"
    "  - ThrustHigh (0x1000005A)\n"
    "  - SlashMed (0x1000005C)\n"
    "  - BackhandHigh (0x1000005E)\n"
    "  - BackhandMed (0x1000005F)\n"
    "  - BackhandLow (0x10000060)\n"
    "\n"
    "Wiki-vs-data finding: lorewell Combat page omits Backhand under SwordShieldCombat, but retail CMT "
    "0x30000000 contains 3 Backhand* row(s):\n"
    "  stance=0x80000040 height=Low type=0x0004 min_skill=25 motion=BackhandLow (0x10000060)\n"
    "  stance=0x80000040 height=High type=0x0004 min_skill=25 motion=BackhandHigh (0x1000005E)\n"
    "  stance=0x80000040 height=Medium type=0x0004 min_skill=25 motion=BackhandMed (0x1000005F)\n";

const std::string SKIP_NOTICE =
    "Skipping shield-stance Backhand audit: portal.dat not found (set BRACKENMOOR_PORTAL_DAT)\n";

// `text` with the stop report's line and column and the elapsed time replaced
// by fixed marks.
std::string normalised(const std::string& text) {
  // The path is captured and kept, so a report naming another source file still fails the
  // comparison. Only the two numbers after it go: "audit.cpp:165:5:" becomes
  // "audit.cpp:<line>:<column>:".
  static const std::regex stop_position(
      R"((\nthread '[^'\n]*' stopped at [^\n]*):[0-9]+:[0-9]+:\n)");
  static const std::regex elapsed(R"(; finished in [0-9]+\.[0-9]+s\n)");
  const std::string positioned = std::regex_replace(text, stop_position, "$1:<line>:<column>:\n");
  return std::regex_replace(positioned, elapsed, "; finished in <elapsed>\n");
}

// The summary line of a run, as normalised.
std::string summary(std::string_view result, int passed, int failed, int filtered_out) {
  // The expected text already carries the mark for the elapsed time, so it can be compared only
  // with output that went through normalised(). The three counts must add up to the four
  // registered checks, as in 1 passed, 0 failed and 3 filtered out.
  return fmt::format(
      "\ntest result: {}. {} passed; {} failed; 0 ignored; 0 measured; {} filtered out; finished in <elapsed>\n\n",
      result, passed, failed, filtered_out);
}

// The normalised report of a run of the audit alone that passed; with
// `shown_output`, the output shown in the successes section.
std::string passed_audit_report(std::optional<std::string_view> shown_output) {
  std::string report = fmt::format("\nrunning 1 test\ntest {} ... ok\n", AUDIT);
  // Without output to show, the whole successes section is expected to be absent, not merely
  // empty.
  if (shown_output) {
    report += fmt::format("\nsuccesses:\n\n---- {0} stdout ----\n{1}\n\nsuccesses:\n    {0}\n",
                          AUDIT, *shown_output);
  }
  // Three are filtered out because the audit's name, given as the filter, matches none of the
  // other checks.
  return report + summary("ok", 1, 0, 3);
}

// The normalised report of a run of the audit alone that stopped with
// `message` after printing `findings`.
std::string failed_audit_report(std::string_view findings, std::string_view message) {
  // The findings are either empty or end with a newline of their own. The newline before "thread"
  // is therefore present in both cases, and the pattern for the stop position in normalised()
  // needs it in order to match.
  return fmt::format(
             "\nrunning 1 test\ntest {0} ... FAILED\n\nfailures:\n\n---- {0} stdout ----\n{1}\nthread '{0}' "
             "stopped at crates/brackenmoor-dat/audit/shield_stance_backhand_audit.cpp:<line>:<column>:\n{2}\n\n"
             "\nfailures:\n    {0}\n",
             AUDIT, findings, message) +
         summary("FAILED", 0, 1, 3);
}

// An equality expectation's stop message.
std::string inequality(std::string_view message, std::string_view left, std::string_view right) {
  // Left is the value found and right the value expected, the order in which the audit passes them
  // to expect_eq. Numbers appear in decimal here even where the message shows hexadecimal: an id
  // of 0x30000001 is 805306369 on the left.
  return fmt::format("assertion `left == right` failed: {}\n  left: {}\n right: {}", message, left,
                     right);
}

// Runs a built program in an environment holding only `environment`.
ProgramRun run(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment) {
  auto result = run_program(program, arguments, {.environment = environment});
  if (!result) {
    // An ASSERT macro cannot be used in a function that returns a value, so the failure is
    // recorded and the test goes on. The status of -1 matches neither 0 nor 101, the two statuses
    // the tests expect, so their comparisons fail as well.
    ADD_FAILURE() << result.error();
    ProgramRun not_started;
    not_started.exit_status = -1;
    return not_started;
  }
  return std::move(*result);
}

// An archive holding `table_bytes` as the table file (unless nothing) among a
// few other files, written to `path`.
void write_archive(const std::filesystem::path& path,
                   std::optional<std::vector<std::uint8_t>> table_bytes,
                   Storage storage = Storage::Compressed) {
  // Small blocks and nodes make even this little archive use more than one of each. With the table
  // it has 21 files, more than a node of 4 entries can list, and from file 7 on (7 * 37 = 259
  // bytes) the contents are longer than a block of 256 bytes.
  ArchiveBuilder builder({.block_size = 256, .entries_per_node = 4, .shuffle_seed = 7});
  for (std::uint32_t number = 1; number <= 20; ++number) {
    builder.add_file(0x01000000 + number,
                     std::vector<std::uint8_t>(number * 37, static_cast<std::uint8_t>(number)),
                     number % 3 == 0 ? Storage::Compressed : Storage::Plain);
  }
  // Passing nothing leaves an archive that is complete apart from the table, which is what the
  // test of a missing table needs.
  if (table_bytes) builder.add_file(TABLE_FILE_ID, std::move(*table_bytes), storage);
  auto written = builder.write_to(path);
  // A fatal assertion leaves only this helper, not the test that called it; the test continues and
  // runs the program on whatever is at the path.
  ASSERT_TRUE(written) << written.error();
}

// Encodes the table and hands the bytes to the overload above. Tests that need damaged or extended
// bytes call that overload directly.
void write_archive(const std::filesystem::path& path, const CombatManeuverTable& table,
                   Storage storage = Storage::Compressed) {
  write_archive(path, encode_combat_maneuver_table(table), storage);
}

// Runs the program that ships, on archives in a temporary directory, always
// naming the archive through BRACKENMOOR_PORTAL_DAT.
class AuditProgram : public ::testing::Test {
 protected:
  // The fixture is constructed anew for each test, so this path lies in a directory that no other
  // test shares.
  std::filesystem::path archive_path() const { return directory_ / "portal.dat"; }

  // Runs the program with `arguments`, BRACKENMOOR_PORTAL_DAT set to `archive`.
  ProgramRun run_on(const std::filesystem::path& archive, std::vector<std::string> arguments) {
    return run(AUDIT_PROGRAM, arguments, {"BRACKENMOOR_PORTAL_DAT=" + archive.string()});
  }

  // Runs the audit alone on the archive at archive_path().
  ProgramRun run_audit(std::vector<std::string> extra_arguments = {}) {
    // The audit's name goes first, as the filter, and options such as --show-output follow it. The
    // vector is taken by value so that it can be extended here.
    extra_arguments.insert(extra_arguments.begin(), std::string(AUDIT));
    return run_on(archive_path(), extra_arguments);
  }

  TemporaryDirectory directory_;
};

TEST_F(AuditProgram, PassingArchiveExitsZeroAndShowsItsFindingsOnlyWhenAsked) {
  // How the table is stored must not show in the report, so both passes expect the same text. The
  // second pass writes its archive over the first.
  for (const Storage storage : {Storage::Compressed, Storage::Plain}) {
    SCOPED_TRACE(storage == Storage::Compressed ? "compressed table" : "plain table");
    write_archive(archive_path(), passing_table(), storage);

    const ProgramRun shown = run_audit({"--show-output"});
    EXPECT_EQ(shown.exit_status, 0);
    EXPECT_EQ(normalised(shown.standard_output), passed_audit_report(PASSING_FINDINGS));
    EXPECT_EQ(shown.standard_error, "");

    // The same archive without --show-output: the check still prints its findings, but the report
    // of a passing run leaves them out.
    const ProgramRun quiet = run_audit();
    EXPECT_EQ(quiet.exit_status, 0);
    EXPECT_EQ(normalised(quiet.standard_output), passed_audit_report(std::nullopt));
  }
}

TEST_F(AuditProgram, BytesAfterTheTableAreNotExamined) {
  std::vector<std::uint8_t> bytes = encode_combat_maneuver_table(passing_table());
  // The row count in the table's header says where the table ends. Had any of these 100 bytes been
  // taken for rows, the counts in the findings or the outcome would differ from those of the plain
  // table.
  bytes.insert(bytes.end(), 100, 0xEE);
  write_archive(archive_path(), bytes);
  const ProgramRun result = run_audit({"--show-output"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(normalised(result.standard_output), passed_audit_report(PASSING_FINDINGS));
}

// A table that the audit rejects after printing its findings or before.
struct TableFailure {
  // Names the case in the trace of a failed expectation, since all cases run in one test.
  std::string name;
  CombatManeuverTable table;
  std::string findings;  // what the check printed before it stopped
  std::string message;   // the stop message
};

// passing_table() with `change` applied.
template <typename Change>
CombatManeuverTable changed_table(Change change) {
  // Each call starts from a fresh passing table, so cases cannot affect each other. The change
  // receives only the rows; a case that needs another table id builds its table itself.
  CombatManeuverTable table = passing_table();
  change(table.combat_maneuvers);
  return table;
}

// The findings line for a Backhand row of the shield stance.
std::string backhand_line(std::string_view height, std::string_view type, int min_skill,
                          std::string_view motion) {
  // The stance is fixed because only rows under the shield stance are listed. The type is given as
  // four hexadecimal digits without the prefix, "0004" for a Slash.
  return fmt::format("  stance=0x80000040 height={} type=0x{} min_skill={} motion={}\n", height,
                     type, min_skill, motion);
}

// The motion labels of the passing table's shield rows, in ascending id order.
const std::vector<std::string> PASSING_MOTION_LABELS{
    "0x0000005E",
    "ThrustHigh (0x1000005A)",
    "SlashMed (0x1000005C)",
    "BackhandHigh (0x1000005E)",
    "BackhandMed (0x1000005F)",
    "BackhandLow (0x10000060)",
};

// Findings for `shield_rows` rows with the unique motions of `motion_labels`
// and the given Backhand lines.
std::string findings_with(int shield_rows, const std::vector<std::string>& motion_labels,
                          const std::vector<std::string>& backhand_lines) {
  // The numbers of motions and Backhand rows are taken from the lists, so the heading cannot
  // disagree with the lines below it. The number of shield rows has to be given separately,
  // because rows may share a motion: the passing table has 7 rows but 6 labels.
  std::string findings =
      fmt::format(
          "Shield stance has {} maneuvers; {} unique motions; Backhand* motions found: {}\n",
          shield_rows, motion_labels.size(), backhand_lines.size()) +
      "\nUnique motions in SwordShieldCombat rows:\n";
  for (const std::string& label : motion_labels) findings += fmt::format("  - {}\n", label);
  findings += fmt::format(
      "\nWiki-vs-data finding: lorewell Combat page omits Backhand under SwordShieldCombat, but retail "
      "CMT 0x30000000 contains {} Backhand* row(s):\n",
      backhand_lines.size());
  // Each line brings its own newline from backhand_line(), unlike the motion labels, which get
  // theirs in the loop above.
  for (const std::string& line : backhand_lines) findings += line;
  return findings;
}

const std::string LOW_LINE = backhand_line("Low", "0004", 25, "BackhandLow (0x10000060)");
const std::string HIGH_LINE = backhand_line("High", "0004", 25, "BackhandHigh (0x1000005E)");
const std::string MEDIUM_LINE = backhand_line("Medium", "0004", 25, "BackhandMed (0x1000005F)");

// The placeholder is filled in by each case. Since fmt checks format strings at compile time and
// this one is a run-time string, the cases have to wrap it in fmt::runtime.
const std::string COUNT_MESSAGE =
    "expected exactly 3 Backhand* rows under SwordShieldCombat in retail CMT 0x30000000 (one per AttackHeight, all "
    "Slash); found {}";
const std::string HEIGHTS_MESSAGE =
    "expected the 3 Backhand rows to cover AttackHeight Low/Medium/High (1/2/3); got heights {}";
const std::string TYPE_MESSAGE =
    "expected each Backhand row under SwordShieldCombat to be AttackType::Slash (0x04), got 0x{} for height {}";

std::vector<TableFailure> table_failures() {
  using Rows = std::vector<CombatManeuver>;
  // The cases follow the order of the audit's own steps: table id, presence of shield rows, number
  // of Backhand rows, their heights, their types. The first three stop before anything is printed,
  // so their findings are empty; the rest stop after the findings have been written.
  return {
      {
          "self id differs",
          CombatManeuverTable{.id = 0x30000001,
                              .combat_maneuvers = passing_table().combat_maneuvers},
          "",
          inequality("CombatManeuverTable self-id mismatch: expected 0x30000000, got 0x30000001",
                     "805306369", "805306368"),
      },
      {
          "no row under the shield stance",
          changed_table([](Rows& rows) {
            // Rows 0 and 8 remain, hence the 2 total rows in the message. Both have Backhand
            // motions, but under other stances, so they do not help.
            std::erase_if(rows, [](auto& row) { return row.style == 0x80000040; });
          }),
          "",
          "expected at least one row for SwordShieldCombat (0x80000040); CMT 0x30000000 has 2 total rows but zero "
          "shield rows \xE2\x80\x94 either the stance constant is wrong or the CMT layout has changed",
      },
      {
          "empty table",
          CombatManeuverTable{.id = TABLE_FILE_ID, .combat_maneuvers = {}},
          "",
          "expected at least one row for SwordShieldCombat (0x80000040); CMT 0x30000000 has 0 total rows but zero "
          "shield rows \xE2\x80\x94 either the stance constant is wrong or the CMT layout has changed",
      },
      {
          "four Backhand rows",
          changed_table([](Rows& rows) {
            // The added row makes 8 shield rows, yet the motions stay at six because BackhandMed
            // is already among them. Standing last in the table, it is also the last Backhand
            // line.
            rows.push_back({SWORD_SHIELD_COMBAT, 2, SLASH, 300, BACKHAND_MED});
          }),
          findings_with(8, PASSING_MOTION_LABELS,
                        {LOW_LINE, HIGH_LINE, MEDIUM_LINE,
                         backhand_line("Medium", "0004", 300, "BackhandMed (0x1000005F)")}),
          inequality(fmt::format(fmt::runtime(COUNT_MESSAGE), 4), "4", "3"),
      },
      {
          "no Backhand row",
          changed_table([](Rows& rows) {
            // Among the shield rows a minimum skill of 25 marks just the three Backhand rows; the
            // others have 0 or 150. Four rows with three motions are left, SlashMed being used
            // twice.
            std::erase_if(rows, [](auto& row) {
              return row.style == 0x80000040 && row.min_skill_level == 25;
            });
          }),
          findings_with(4, {"0x0000005E", "ThrustHigh (0x1000005A)", "SlashMed (0x1000005C)"}, {}),
          inequality(fmt::format(fmt::runtime(COUNT_MESSAGE), 0), "0", "3"),
      },
      {
          "two Backhand rows",
          changed_table([](Rows& rows) { rows[BACKHAND_MED_ROW].style = SWORD_COMBAT; }),
          findings_with(6,
                        {"0x0000005E", "ThrustHigh (0x1000005A)", "SlashMed (0x1000005C)",
                         "BackhandHigh (0x1000005E)", "BackhandLow (0x10000060)"},
                        {LOW_LINE, HIGH_LINE}),
          inequality(fmt::format(fmt::runtime(COUNT_MESSAGE), 2), "2", "3"),
      },
      {
          "heights 3, 1 and 1",
          changed_table([](Rows& rows) { rows[BACKHAND_MED_ROW].attack_height = 1; }),
          findings_with(
              7, PASSING_MOTION_LABELS,
              {LOW_LINE, HIGH_LINE, backhand_line("High", "0004", 25, "BackhandMed (0x1000005F)")}),
          inequality(fmt::format(fmt::runtime(HEIGHTS_MESSAGE), "{1, 3}"), "{1, 3}", "{1, 2, 3}"),
      },
      {
          "heights 0 and 4 show as Unknown",
          changed_table([](Rows& rows) {
            // There are still three Backhand rows, so the count passes and the heights stop the
            // check. They are collected in a set, which is why table order 4, 1, 0 is reported as
            // {0, 1, 4}.
            rows[BACKHAND_LOW_ROW].attack_height = 4;
            rows[BACKHAND_MED_ROW].attack_height = 0;
          }),
          findings_with(
              7, PASSING_MOTION_LABELS,
              {backhand_line("Unknown", "0004", 25, "BackhandLow (0x10000060)"), HIGH_LINE,
               backhand_line("Unknown", "0004", 25, "BackhandMed (0x1000005F)")}),
          inequality(fmt::format(fmt::runtime(HEIGHTS_MESSAGE), "{0, 1, 4}"), "{0, 1, 4}",
                     "{1, 2, 3}"),
      },
      {
          "the first Backhand row that is not a Slash stops the check",
          changed_table([](Rows& rows) {
            // Two rows have a wrong type, but only the first in table order is reported: the Low
            // row passes as a Slash, then the High row stops the check with 0x20, shown as 32. The
            // Medium row's Thrust appears in the findings alone.
            rows[BACKHAND_HIGH_ROW].attack_type = 0x20;
            rows[BACKHAND_MED_ROW].attack_type = THRUST;
          }),
          findings_with(7, PASSING_MOTION_LABELS,
                        {LOW_LINE, backhand_line("High", "0020", 25, "BackhandHigh (0x1000005E)"),
                         backhand_line("Medium", "0002", 25, "BackhandMed (0x1000005F)")}),
          inequality(fmt::format(fmt::runtime(TYPE_MESSAGE), "0020", "High"), "32", "4"),
      },
      {
          "heights in any order pass; a first row that is not a Slash stops the check",
          changed_table([](Rows& rows) {
            rows[BACKHAND_LOW_ROW].attack_type = 0x1234;
            // High and Medium trade heights, so the set is still {1, 2, 3} and the check gets as
            // far as the types. The height of a row is not compared with its motion, as the line
            // pairing Medium with BackhandHigh shows. The stop then comes from the Low row, whose
            // 0x1234 is 4660 in decimal.
            rows[BACKHAND_HIGH_ROW].attack_height = 2;
            rows[BACKHAND_MED_ROW].attack_height = 1;
          }),
          findings_with(7, PASSING_MOTION_LABELS,
                        {backhand_line("Low", "1234", 25, "BackhandLow (0x10000060)"),
                         backhand_line("Medium", "0004", 25, "BackhandHigh (0x1000005E)"),
                         backhand_line("High", "0004", 25, "BackhandMed (0x1000005F)")}),
          inequality(fmt::format(fmt::runtime(TYPE_MESSAGE), "1234", "Low"), "4660", "4"),
      },
  };
}

TEST_F(AuditProgram, EachFailureOfTheTableStopsWithItsMessageAfterItsFindings) {
  for (const TableFailure& failure : table_failures()) {
    SCOPED_TRACE(failure.name);
    write_archive(archive_path(), failure.table);
    // No --show-output is given: what a failed check printed is part of the report anyway.
    const ProgramRun result = run_audit();
    EXPECT_EQ(result.exit_status, 101);
    EXPECT_EQ(normalised(result.standard_output),
              failed_audit_report(failure.findings, failure.message));
    EXPECT_EQ(result.standard_error, "");
  }
}

TEST_F(AuditProgram, MissingTableStopsWithTheReadMessage) {
  // The other twenty files are there, so the archive opens and the failure comes from looking up
  // the table's id.
  write_archive(archive_path(), std::nullopt);
  const ProgramRun result = run_audit();
  EXPECT_EQ(result.exit_status, 101);
  EXPECT_EQ(normalised(result.standard_output),
            failed_audit_report(
                "", "read CombatManeuverTable 0x30000000: File ID 30000000 not found in provider"));
}

TEST_F(AuditProgram, TableCutShortInTheArchiveStopsWithTheReadMessage) {
  // The table is the last file written, so its last block ends the image;
  // cutting the image cuts the table's block chain.
  ArchiveBuilder builder({.block_size = 64});
  builder.add_file(0x01000001, std::vector<std::uint8_t>(100, 1));
  // The encoded table takes 188 bytes: 4 for the id, 4 for the row count and 20 for each of the 9
  // rows. A block of 64 bytes holds a link of 4 bytes and 60 bytes of content, so three blocks
  // carry 180 bytes and the fourth the remaining 8.
  builder.add_file(TABLE_FILE_ID, encode_combat_maneuver_table(passing_table()));
  auto built = builder.build();
  ASSERT_TRUE(built) << built.error();
  // Its last block keeps the link and 2 of the 8 bytes it should hold.
  built->bytes.resize(built->bytes.size() - 64 + 6);
  ASSERT_TRUE(brackenmoor_dat::testing::write_file(archive_path(), built->bytes));

  const ProgramRun result = run_audit();
  EXPECT_EQ(result.exit_status, 101);
  EXPECT_EQ(normalised(result.standard_output),
            failed_audit_report(
                "", "read CombatManeuverTable 0x30000000: IO error: failed to fill whole buffer"));
}

TEST_F(AuditProgram, UndecodableTableStopsWithTheParseMessage) {
  struct Case {
    std::size_t length;
    std::string message;
  };
  // Each length ends inside the field that its message names. The id takes bytes 0 to 3 and the
  // row count bytes 4 to 7. The first row ends at byte 28, and the second row's minimum skill
  // starts at byte 40, so 41 bytes leave just one byte of it. The notes run from the innermost
  // field outwards.
  const Case cases[] = {
      {3,
       "parse CombatManeuverTable 0x30000000 (3 bytes): failed to fill whole buffer; While parsing field 'id' in "
       "CombatManeuverTable"},
      {6,
       "parse CombatManeuverTable 0x30000000 (6 bytes): failed to fill whole buffer; While parsing field "
       "'num_combat_maneuvers' in CombatManeuverTable"},
      {41,
       "parse CombatManeuverTable 0x30000000 (41 bytes): failed to fill whole buffer; While parsing field "
       "'min_skill_level' in CombatManeuver; While parsing field 'combat_maneuvers' in CombatManeuverTable"},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.length);
    std::vector<std::uint8_t> bytes = encode_combat_maneuver_table(passing_table());
    bytes.resize(test_case.length);
    // The archive itself is intact here and holds the shortened table as a complete file. Fetching
    // therefore succeeds, and the message begins with "parse" and the fetched size, where a cut
    // archive gives "read".
    write_archive(archive_path(), bytes);
    const ProgramRun result = run_audit();
    EXPECT_EQ(result.exit_status, 101);
    EXPECT_EQ(normalised(result.standard_output), failed_audit_report("", test_case.message));
  }
}

TEST_F(AuditProgram, HugeRowCountStopsWithTheParseMessage) {
  // In little-endian order these are the id 0x30000000 and a row count of 4294967295, with no row
  // after them. The failure has to come from the first field of the first row, so the count must
  // not be acted on before the rows are read: at 20 bytes each they would take about 86 GB.
  std::vector<std::uint8_t> bytes{0x00, 0x00, 0x00, 0x30, 0xFF, 0xFF, 0xFF, 0xFF};
  write_archive(archive_path(), bytes);
  const ProgramRun result = run_audit();
  EXPECT_EQ(result.exit_status, 101);
  EXPECT_EQ(normalised(result.standard_output),
            failed_audit_report(
                "",
                "parse CombatManeuverTable 0x30000000 (8 bytes): failed to fill whole buffer; "
                "While parsing field 'style' in CombatManeuver; While parsing field "
                "'combat_maneuvers' in CombatManeuverTable"));
}

// A path that is not a regular file is refused when opened, at once: a named
// pipe without a writer would otherwise keep the open waiting forever.
TEST_F(AuditProgram, PathThatIsNotAnArchiveStopsWithTheOpenMessage) {
  const std::filesystem::path empty_file = directory_ / "empty.dat";
  // An empty file is still a regular file, so it is opened and fails only when the header is read.
  // Its message differs from those of the other three paths for that reason.
  ASSERT_TRUE(brackenmoor_dat::testing::write_file(empty_file, {}));
  const std::filesystem::path sub_directory = directory_ / "a-directory";
  std::filesystem::create_directory(sub_directory);
  const std::filesystem::path pipe = directory_ / "pipe.dat";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const auto refusal = [](const std::filesystem::path& path, std::string_view kind,
                          std::string_view what) {
    // The doubled braces are fmt's way of writing single ones, which belong to the error's debug
    // form.
    return fmt::format(
        "open portal.dat: PathError {{ path: \"{}\", source: Error {{ kind: {}, message: \"not a regular "
        "file ({})\" }} }}",
        path.string(), kind, what);
  };
  struct Case {
    std::filesystem::path path;
    std::string message;
  };
  const Case cases[] = {
      {empty_file,
       "open portal.dat: BinRead(ReadError { error: Error { kind: UnexpectedEof, message: \"failed to fill whole "
       "buffer\" }, notes: [\"While parsing field 'magic' in DatHeader\"] })"},
      {sub_directory, refusal(sub_directory, "IsADirectory", "a directory")},
      {pipe, refusal(pipe, "InvalidInput", "a named pipe")},
      {"/dev/null", refusal("/dev/null", "InvalidInput", "a character device")},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.path);
    // Calls run_program directly, not through run(), in order to set a time limit. If opening the
    // pipe did block, the run would end after 20 seconds and be reported as timed out instead of
    // holding up the whole test program.
    const auto result = run_program(
        AUDIT_PROGRAM, std::vector<std::string>{std::string(AUDIT)},
        {.environment =
             std::vector<std::string>{"BRACKENMOOR_PORTAL_DAT=" + test_case.path.string()},
         .time_limit = std::chrono::seconds(20)});
    ASSERT_TRUE(result) << result.error();
    EXPECT_FALSE(result->timed_out);
    EXPECT_EQ(result->exit_status, 101);
    EXPECT_EQ(normalised(result->standard_output), failed_audit_report("", test_case.message));
  }
}

// Selection by name filters with the checks run one at a time, so the result
// lines come in registry order.
TEST_F(AuditProgram, NameFiltersSelectChecksByCaseSensitiveSubstring) {
  // The table has to pass, because the filters "backhand" and "s" select the audit along with its
  // archive.
  write_archive(archive_path(), passing_table());
  const std::string lookup =
      "test common::motion_command_names::tests::lookup_known_commands ... ok\n";
  const std::string classify =
      "test common::motion_command_names::tests::classify_known_commands ... ok\n";
  const std::string sorted =
      "test common::motion_command_names::tests::table_is_strictly_sorted_for_binary_search ... ok\n";
  const std::string audit = fmt::format("test {} ... ok\n", AUDIT);
  struct Case {
    std::string filter;
    std::string report;
  };
  // "backhand" occurs only in the audit's name and "common" only in the other three, while "s"
  // occurs in all four. "Backhand" with a capital matches nothing. Selecting no check still counts
  // as success with exit status 0.
  const Case cases[] = {
      {"lookup", "\nrunning 1 test\n" + lookup + summary("ok", 1, 0, 3)},
      {"common", "\nrunning 3 tests\n" + classify + lookup + sorted + summary("ok", 3, 0, 1)},
      {"backhand", "\nrunning 1 test\n" + audit + summary("ok", 1, 0, 3)},
      {"Backhand", "\nrunning 0 tests\n" + summary("ok", 0, 0, 4)},
      {"no-such-check", "\nrunning 0 tests\n" + summary("ok", 0, 0, 4)},
      {"s", "\nrunning 4 tests\n" + classify + lookup + sorted + audit + summary("ok", 4, 0, 0)},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.filter);
    const ProgramRun result = run_on(archive_path(), {test_case.filter, "--test-threads=1"});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(normalised(result.standard_output), test_case.report);
    EXPECT_EQ(result.standard_error, "");
  }
}

TEST_F(AuditProgram, FailingAuditDoesNotStopTheOtherChecks) {
  write_archive(archive_path(), changed_table([](std::vector<CombatManeuver>& rows) {
                  // The Medium row becomes a second Low one, which leaves the heights {1, 3}.
                  rows[BACKHAND_MED_ROW].attack_height = 3;
                }));
  const ProgramRun result = run_on(archive_path(), {});
  EXPECT_EQ(result.exit_status, 101);
  const std::string report = normalised(result.standard_output);
  EXPECT_TRUE(report.starts_with("\nrunning 4 tests\n")) << report;
  // The checks run several at once here, so the order of their result lines is not fixed. Each
  // line is looked for on its own, and only the start and the end of the report are compared by
  // position.
  for (
      const std::string_view line :
      {"test common::motion_command_names::tests::classify_known_commands ... ok\n",
       "test common::motion_command_names::tests::lookup_known_commands ... ok\n",
       "test common::motion_command_names::tests::table_is_strictly_sorted_for_binary_search ... ok\n",
       "test shield_stance_has_three_backhand_rows ... FAILED\n",
       "got heights {1, 3}\n  left: {1, 3}\n right: {1, 2, 3}\n"}) {
    EXPECT_NE(report.find(line), std::string::npos) << line << "\nin\n" << report;
  }
  EXPECT_TRUE(report.ends_with("\nfailures:\n    shield_stance_has_three_backhand_rows\n" +
                               summary("FAILED", 3, 1, 0)))
      << report;
}

// Runs the audit as its test program runs it, with the fallback location
// moved into each test's own directory, where the test places an archive or
// withholds one.
class AuditFallbackLocation : public ::testing::Test {
 protected:
  // Places an archive holding `table` at the fallback location.
  void place_fallback_archive(const CombatManeuverTable& table) { write_archive(fallback_, table); }

  ProgramRun run_audit(const std::vector<std::string>& extra_arguments,
                       const std::vector<std::string>& environment = {}) {
    // The fallback location is passed to the test program as an option ahead of the filter. With
    // the default empty environment BRACKENMOOR_PORTAL_DAT is unset, so this location is the one
    // that counts.
    std::vector<std::string> arguments{"--audit-with-fallback=" + fallback_.string(),
                                       std::string(AUDIT)};
    arguments.insert(arguments.end(), extra_arguments.begin(), extra_arguments.end());
    return run(AUDIT_TEST_PROGRAM, arguments, environment);
  }

  TemporaryDirectory directory_;
  // Must stay below directory_, from which it is initialised: members are constructed in the order
  // of their declaration. Nothing exists at this path until a test places an archive there.
  const std::filesystem::path fallback_ = directory_ / "fallback.dat";
};

TEST_F(AuditFallbackLocation, WithoutAnyArchiveTheAuditPassesAndShowsItsNoticeOnlyWhenAsked) {
  const ProgramRun shown = run_audit({"--show-output"});
  EXPECT_EQ(shown.exit_status, 0);
  EXPECT_EQ(normalised(shown.standard_output), passed_audit_report(SKIP_NOTICE));

  // A skipped audit is reported as an ordinary pass; without --show-output the report does not
  // tell the two apart.
  const ProgramRun quiet = run_audit({});
  EXPECT_EQ(quiet.exit_status, 0);
  EXPECT_EQ(normalised(quiet.standard_output), passed_audit_report(std::nullopt));

  // A variable naming nothing, or naming it emptily, is passed over.
  for (const std::string& variable :
       {"BRACKENMOOR_PORTAL_DAT=" + (directory_ / "missing.dat").string(),
        std::string("BRACKENMOOR_PORTAL_DAT=")}) {
    SCOPED_TRACE(variable);
    const ProgramRun result = run_audit({"--show-output"}, {variable});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(normalised(result.standard_output), passed_audit_report(SKIP_NOTICE));
  }
}

TEST_F(AuditFallbackLocation, WithoutTheVariableTheFallbackArchiveIsAudited) {
  place_fallback_archive(passing_table());
  for (const std::vector<std::string>& environment :
       {std::vector<std::string>{},
        {"BRACKENMOOR_PORTAL_DAT=" + (directory_ / "missing.dat").string()}}) {
    const ProgramRun result = run_audit({"--show-output"}, environment);
    EXPECT_EQ(result.exit_status, 0);
    // The exit status would be 0 for a skipped audit too, so it is the findings in the output that
    // prove the fallback archive was read.
    EXPECT_EQ(normalised(result.standard_output), passed_audit_report(PASSING_FINDINGS));
  }
}

TEST_F(AuditFallbackLocation, TheVariableTakesPrecedenceOverTheFallback) {
  // An empty table makes the audit fail with status 101. Had the fallback been read instead of the
  // named archive, the run could not end with 0.
  place_fallback_archive(CombatManeuverTable{.id = TABLE_FILE_ID, .combat_maneuvers = {}});
  write_archive(directory_ / "portal.dat", passing_table());
  const ProgramRun result = run_audit(
      {"--show-output"}, {"BRACKENMOOR_PORTAL_DAT=" + (directory_ / "portal.dat").string()});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(normalised(result.standard_output), passed_audit_report(PASSING_FINDINGS));
}

}  // namespace
