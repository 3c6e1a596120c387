/*
 * Checks parse_command_line through whole values: a table of command lines that must parse, then
 * single tests for ones that must be refused or whose spelling matters. A table row goes through
 * parse(), must hold a value, and is compared as an Invocation, so the wrong alternative fails
 * just as a wrong field does. The refusals compare message texts exactly, so rewording one in the
 * parser means changing it here too.
 */
#include "command_line.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace brackenmoor_dat::explorer {
namespace {

// Taking a vector lets a call site write a braced list, which a span parameter would not accept
// here. The vector dies on return, which is fine because the options and the error hold
// std::string copies, not views.
std::expected<Invocation, UsageError> parse(std::vector<std::string_view> arguments) {
  return parse_command_line(arguments);
}

struct ParseCase {
  const char* name;
  std::vector<std::string_view> arguments;
  Invocation expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ParseCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ParseCase& test_case, std::ostream* stream) { *stream << test_case.name; }

class ParseCommandLineTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommandLineTest, GivesTheSubcommandsOptions) {
  const auto parsed = parse(GetParam().arguments);
  // Stops the test before the dereference below. The streamed message is evaluated only on
  // failure, so error() is never called on a result that holds a value.
  ASSERT_TRUE(parsed) << parsed.error().message;
  EXPECT_TRUE(*parsed == GetParam().expected);
}

// The archive is fixed, so a row that uses this helper must name "a.dat" on its command line.
ExtractOptions extract_options(std::vector<std::uint32_t> ids, bool all, std::string directory) {
  ExtractOptions options;
  options.archive = "a.dat";
  options.ids = std::move(ids);
  options.all = all;
  options.output_directory = std::move(directory);
  return options;
}

// Several rows give one value in two notations: 48 is 0x30, and 805306368 is 0x30000000. In
// extract_ids_deduplicated, "1" and "0x1" are the same id, so three arguments leave {1, 2}. The
// row names become test name suffixes, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseCommandLineTest,
    ::testing::Values(
        ParseCase{"info", {"info", "a.dat"}, InfoOptions{"a.dat", false}},
        ParseCase{"info_exact_first", {"info", "--exact", "a.dat"}, InfoOptions{"a.dat", true}},
        ParseCase{"ls", {"ls", "a.dat"}, ListOptions{"a.dat", std::nullopt, false}},
        ParseCase{"ls_type_spaced",
                  {"ls", "a.dat", "--type", "0x30", "--json"},
                  ListOptions{"a.dat", 0x30, true}},
        ParseCase{
            "ls_type_equals", {"ls", "--type=48", "a.dat"}, ListOptions{"a.dat", 0x30, false}},
        ParseCase{
            "ls_type_short", {"ls", "-t", "0x0e", "a.dat"}, ListOptions{"a.dat", 0x0E, false}},
        ParseCase{"ls_type_attached", {"ls", "-t0x0e", "a.dat"}, ListOptions{"a.dat", 0x0E, false}},
        ParseCase{"ls_last_type_wins",
                  {"ls", "a.dat", "-t", "1", "-t", "2"},
                  ListOptions{"a.dat", 2, false}},
        ParseCase{
            "cat_hex", {"cat", "a.dat", "0x30000000"}, CatOptions{"a.dat", 0x30000000, false}},
        ParseCase{"cat_decimal_forced",
                  {"cat", "-f", "a.dat", "805306368"},
                  CatOptions{"a.dat", 0x30000000, true}},
        ParseCase{"cat_archive_after_double_dash",
                  {"cat", "--", "-odd.dat", "7"},
                  CatOptions{"-odd.dat", 7, false}},
        ParseCase{"extract_ids_deduplicated",
                  {"extract", "a.dat", "1", "0x1", "2", "-o", "out"},
                  extract_options({1, 2}, false, "out")},
        ParseCase{"extract_all",
                  {"extract", "--all", "--output=out", "a.dat"},
                  extract_options({}, true, "out")},
        ParseCase{"extract_attached_directory",
                  {"extract", "-a", "-oout", "a.dat"},
                  extract_options({}, true, "out")},
        ParseCase{"verify", {"verify", "a.dat"}, VerifyOptions{"a.dat", false}},
        ParseCase{"verify_json", {"verify", "--json", "a.dat"}, VerifyOptions{"a.dat", true}},
        ParseCase{
            "cmt", {"cmt", "a.dat"}, CombatManeuverTableOptions{"a.dat", false, std::nullopt}},
        ParseCase{"cmt_stance_name",
                  {"cmt", "a.dat", "--stance", "SwordShieldCombat", "--json"},
                  CombatManeuverTableOptions{"a.dat", true, 0x80000040}},
        ParseCase{"cmt_stance_id",
                  {"cmt", "a.dat", "-s", "0x8000003E"},
                  CombatManeuverTableOptions{"a.dat", false, 0x8000003E}},
        ParseCase{"help", {"--help"}, HelpRequest{}},
        ParseCase{"help_topic", {"help", "cmt"}, HelpRequest{Subcommand::CombatManeuverTable}},
        ParseCase{"help_wins_over_errors", {"ls", "--bogus", "-h"}, HelpRequest{Subcommand::List}},
        ParseCase{"version", {"--version"}, VersionRequest{}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseCommandLineTest, ADashAfterDoubleDashIsAnOperandNotHelp) {
  // "a.dat" fills the archive operand, so "-h" lands in the id operand and fails there as a
  // number. Before the "--" it would have asked for help.
  const auto parsed = parse({"cat", "a.dat", "--", "-h"});
  ASSERT_FALSE(parsed);
  // The parentheses around UsageError keep the macro from splitting its braced list at the comma.
  EXPECT_EQ(parsed.error(), (UsageError{Subcommand::Cat,
                                        "invalid file id '-h' (give it in hex "
                                        "with 0x, as 0x30000000, or in decimal)"}));
}

TEST(ParseCommandLineTest, StanceNamesMatchExactlyIncludingCase) {
  EXPECT_TRUE(parse({"cmt", "a.dat", "--stance", "CrossBowNoAmmo"}));
  EXPECT_FALSE(parse({"cmt", "a.dat", "--stance", "crossbownoammo"}));
  // "SwordShield" is only the beginning of the accepted "SwordShieldCombat", so this shows that a
  // prefix does not match.
  EXPECT_FALSE(parse({"cmt", "a.dat", "--stance", "SwordShield"}));
}

TEST(ParseCommandLineTest, ShortFlagsDoNotBundleOrTakeValues) {
  // "-a" alone is accepted by extract, yet "-af" is looked up as one word: the message names it
  // whole instead of complaining about an "f".
  const auto bundled = parse({"extract", "a.dat", "-af", "-o", "out"});
  ASSERT_FALSE(bundled);
  EXPECT_EQ(bundled.error().message, "unknown option '-af'");
}

}  // namespace
}  // namespace brackenmoor_dat::explorer
