/*
 * Tests the command-line parser and the command table it reads. For a command that can be run,
 * parsed_form copies the invocation into plain strings, so that a list of cases can state whole
 * results as literals. Help and version requests, usage errors, and stance names with their number
 * are checked by tests of their own. The last test walks the table itself and asks that names do
 * not clash and that the required texts are present.
 */
#include "command_line.hpp"

#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_table.hpp"

namespace brackenmoor_dat::explorer {
namespace {

// Lets a test pass its words as a braced list. The words are string literals, so views of their
// characters stay valid after the temporary vector is gone.
std::expected<Invocation, UsageError> parse(const std::vector<std::string_view>& arguments) {
  return parse_command_line(arguments);
}

// The option of `command` called `long_name`; fails the test when there is none.
const OptionDefinition& option_named(const Command& command, std::string_view long_name) {
  for (const OptionDefinition* option : command.options) {
    if (option->long_name == long_name) return *option;
  }
  // The function returns a reference, so it has no value for "not found"; GoogleTest reports the
  // exception as a failure of the running test.
  throw std::logic_error("no such option");
}

// What a command line parses into: the command, its operands and each option's values.
struct Parsed {
  std::string command;
  std::vector<std::string> operands;
  // Has a default, as the options do, so that a case with neither can stop after its operands.
  std::vector<std::string> further_operands = {};
  // Long name -> the values given (an empty text for each time a flag is given).
  std::map<std::string, std::vector<std::string>> options = {};

  // Compares all four members, so a stray operand or an option that was not expected fails a case
  // just as a missing one does.
  friend bool operator==(const Parsed&, const Parsed&) = default;
};

// Walks the options the command defines and asks the arguments for the values of each, so results
// are filed under the long name whichever spelling was typed.
Parsed parsed_form(const CommandInvocation& invocation) {
  Parsed parsed{std::string(invocation.command->name), {}};
  for (const std::string_view operand : invocation.arguments.operands()) {
    parsed.operands.emplace_back(operand);
  }
  for (const std::string_view operand : invocation.arguments.further_operands()) {
    parsed.further_operands.emplace_back(operand);
  }
  for (const OptionDefinition* option : invocation.command->options) {
    for (const OptionValue& value : invocation.arguments.values(*option)) {
      // The map entry is made here, once there is a value to add. An option that was not given
      // therefore leaves no key, and the expected maps list just the options on the command line.
      parsed.options[std::string(option->long_name)].emplace_back(value.text);
    }
  }
  return parsed;
}

struct ParseCase {
  // Becomes the end of the test's name, so it must be unique among the cases and hold only
  // letters, digits and underscores.
  const char* name;
  std::vector<std::string_view> arguments;
  Parsed expected;
};

class ParseCommandLineTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommandLineTest, GivesTheCommandsOperandsAndOptions) {
  const auto parsed = parse(GetParam().arguments);
  // Both assertions must come before the last line: dereferencing a failed result is undefined,
  // and std::get throws when the variant holds a request instead of a command.
  ASSERT_TRUE(parsed) << parsed.error().message;
  ASSERT_TRUE(std::holds_alternative<CommandInvocation>(*parsed));
  EXPECT_EQ(parsed_form(std::get<CommandInvocation>(*parsed)), GetParam().expected);
}

// Expected options stand under their long names: `-C out`, `-dout` and `--output=out` all become
// "output" with "out". Repeated values keep their order and duplicates, so `-t 1 --type 2 -t1`
// gives "1", "2", "1". For `cat` and `extract` the first operand is the archive and the rest are
// further operands. A lone `-` is an operand, or the value of an option such as `-T`, and
// `-odd.dat` is an operand once `--` has passed.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseCommandLineTest,
    ::testing::Values(
        ParseCase{"info", {"info", "a.dat"}, {"info", {"a.dat"}}},
        ParseCase{"info_exact_first",
                  {"info", "--exact", "a.dat"},
                  {"info", {"a.dat"}, {}, {{"exact", {""}}}}},
        ParseCase{"ls_type_spaced",
                  {"ls", "a.dat", "--type", "0x30", "--json"},
                  {"ls", {"a.dat"}, {}, {{"type", {"0x30"}}, {"json", {""}}}}},
        ParseCase{"ls_type_equals",
                  {"ls", "--type=48", "a.dat"},
                  {"ls", {"a.dat"}, {}, {{"type", {"48"}}}}},
        ParseCase{"ls_type_short",
                  {"ls", "-t", "0x0e", "a.dat"},
                  {"ls", {"a.dat"}, {}, {{"type", {"0x0e"}}}}},
        ParseCase{"ls_type_attached",
                  {"ls", "-t0x0e", "a.dat"},
                  {"ls", {"a.dat"}, {}, {{"type", {"0x0e"}}}}},
        ParseCase{"ls_types_add_up",
                  {"ls", "a.dat", "-t", "1", "--type", "2", "-t1"},
                  {"ls", {"a.dat"}, {}, {{"type", {"1", "2", "1"}}}}},
        ParseCase{"cat_hex", {"cat", "a.dat", "0x30000000"}, {"cat", {"a.dat"}, {"0x30000000"}}},
        ParseCase{"cat_decimal_forced",
                  {"cat", "-f", "a.dat", "805306368"},
                  {"cat", {"a.dat"}, {"805306368"}, {{"force", {""}}}}},
        ParseCase{"cat_archive_after_double_dash",
                  {"cat", "--", "-odd.dat", "7"},
                  {"cat", {"-odd.dat"}, {"7"}}},
        ParseCase{"cat_dash_is_an_operand", {"cat", "-", "7"}, {"cat", {"-"}, {"7"}}},
        ParseCase{"cat_selection",
                  {"cat", "a.dat", "0x06*", "1-2", "-T", "-", "--ids-from=ids.txt", "-t6"},
                  {"cat",
                   {"a.dat"},
                   {"0x06*", "1-2"},
                   {{"ids-from", {"-", "ids.txt"}}, {"type", {"6"}}}}},
        ParseCase{"ls_sorted_reversed_ids_only",
                  {"ls", "a.dat", "--sort", "plain", "-r", "-1", "--exact"},
                  {"ls",
                   {"a.dat"},
                   {},
                   {{"sort", {"plain"}}, {"reverse", {""}}, {"ids-only", {""}}, {"exact", {""}}}}},
        ParseCase{"extract_ids",
                  {"extract", "a.dat", "1", "0x1", "2", "-o", "out"},
                  {"extract", {"a.dat"}, {"1", "0x1", "2"}, {{"output", {"out"}}}}},
        ParseCase{"extract_all",
                  {"extract", "--all", "--output=out", "a.dat"},
                  {"extract", {"a.dat"}, {}, {{"all", {""}}, {"output", {"out"}}}}},
        ParseCase{"extract_attached_directory",
                  {"extract", "-a", "-oout", "a.dat"},
                  {"extract", {"a.dat"}, {}, {{"all", {""}}, {"output", {"out"}}}}},
        ParseCase{"extract_change_directory",
                  {"extract", "a.dat", "-C", "out", "0x06*", "--layout", "type"},
                  {"extract", {"a.dat"}, {"0x06*"}, {{"output", {"out"}}, {"layout", {"type"}}}}},
        ParseCase{"extract_directory_as_d",
                  {"extract", "a.dat", "--all", "-dout"},
                  {"extract", {"a.dat"}, {}, {{"all", {""}}, {"output", {"out"}}}}},
        ParseCase{"verify_json",
                  {"verify", "--json", "a.dat"},
                  {"verify", {"a.dat"}, {}, {{"json", {""}}}}},
        ParseCase{"cmt_stance_name",
                  {"cmt", "a.dat", "--stance", "SwordShieldCombat", "--json"},
                  {"cmt", {"a.dat"}, {}, {{"stance", {"SwordShieldCombat"}}, {"json", {""}}}}},
        ParseCase{"cmt_stance_id",
                  {"cmt", "a.dat", "-s", "0x8000003E"},
                  {"cmt", {"a.dat"}, {}, {{"stance", {"0x8000003E"}}}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseCommandLineTest, ValuesCarryTheNumbersTheirParsersMake) {
  const auto parsed = parse({"cmt", "a.dat", "--stance", "SwordShieldCombat"});
  ASSERT_TRUE(parsed);
  const auto& invocation = std::get<CommandInvocation>(*parsed);
  // Values are looked up by option definition, so the definition is taken from the command that
  // was parsed.
  const auto stance = invocation.arguments.value(option_named(*invocation.command, "stance"));
  ASSERT_TRUE(stance);
  // The value carries a number beside its text: here the name SwordShieldCombat has become
  // 0x80000040.
  EXPECT_EQ(stance->number, 0x80000040U);
}

struct RequestCase {
  std::vector<std::string_view> arguments;
  Invocation expected;
};

// Help wins over other mistakes: `ls --bogus -h` and a doubled `--json` followed by `--help` both
// give the help of `ls`, though each would be a usage error without the request.
TEST(ParseCommandLineTest, HelpAndVersionRequests) {
  const RequestCase cases[] = {
      {{"--help"}, HelpRequest{}},
      {{"-h"}, HelpRequest{}},
      {{"help"}, HelpRequest{}},
      {{"help", "cmt"}, HelpRequest{find_command("cmt")}},
      {{"ls", "--bogus", "-h"}, HelpRequest{find_command("ls")}},
      {{"ls", "--json", "--json", "--help"}, HelpRequest{find_command("ls")}},
      {{"--version"}, VersionRequest{}},
  };
  for (const RequestCase& test_case : cases) {
    const auto parsed = parse(test_case.arguments);
    ASSERT_TRUE(parsed) << parsed.error().message;
    // CommandInvocation has no equality operator, so the variants cannot be compared whole. The
    // index tells which kind of request came back, which is enough for a version request because
    // it has no fields.
    EXPECT_EQ(parsed->index(), test_case.expected.index()) << test_case.arguments[0];
    if (std::holds_alternative<HelpRequest>(test_case.expected)) {
      // Compares the command by address; null stands for the program's own help.
      EXPECT_EQ(std::get<HelpRequest>(*parsed), std::get<HelpRequest>(test_case.expected));
    }
  }
}

struct ErrorCase {
  // Must start with the subcommand, since the loop below looks up the expected command from the
  // first word.
  std::vector<std::string_view> arguments;
  std::string message;
};

// Messages are compared word for word. A repeated option is named by its long name, so `-o one -C
// two` reports '--output', while a missing value names the option as typed, '-o'. `-af` is unknown
// as a whole because short flags do not bundle, and `-h` after `--` is read as a file id.
TEST(ParseCommandLineTest, UsageErrorsNameWhatIsWrong) {
  const ErrorCase cases[] = {
      {{"cat", "a.dat", "--", "-h"},
       "invalid file id '-h' (give it in hex with 0x, as 0x30000000, or in decimal)"},
      {{"extract", "a.dat", "--all", "-o", "one", "-C", "two"},
       "option '--output' given more than once"},
      {{"extract", "a.dat", "-af", "-o", "out"}, "unknown option '-af'"},
      {{"ls", "a.dat", "--json", "--json"}, "option '--json' given more than once"},
      {{"extract", "a.dat", "--all", "-o", "one", "--output=two"},
       "option '--output' given more than once"},
      {{"cmt", "a.dat", "-s", "1", "-s", "1"}, "option '--stance' given more than once"},
      {{"info", "a.dat", "--exact=yes"}, "option '--exact' takes no value"},
      {{"extract", "a.dat", "--all", "-o"}, "option '-o' needs a value"},
  };
  for (const ErrorCase& test_case : cases) {
    const auto parsed = parse(test_case.arguments);
    ASSERT_FALSE(parsed) << test_case.message;
    EXPECT_EQ(parsed.error().message, test_case.message);
    EXPECT_EQ(parsed.error().command, find_command(test_case.arguments[0]));
  }
}

// SwordShield is only the beginning of the accepted SwordShieldCombat, so its refusal shows that a
// prefix is not enough.
TEST(ParseCommandLineTest, StanceNamesMatchExactlyIncludingCase) {
  EXPECT_TRUE(parse({"cmt", "a.dat", "--stance", "CrossBowNoAmmo"}));
  EXPECT_FALSE(parse({"cmt", "a.dat", "--stance", "crossbownoammo"}));
  EXPECT_FALSE(parse({"cmt", "a.dat", "--stance", "SwordShield"}));
}

// The table is what the parser, the help, the manual page and the completion
// script read: names must be unique and everything documented.
TEST(CommandTableTest, NamesAreUniqueAndEverythingIsDocumented) {
  std::set<std::string_view> command_names;
  for (const Command* command : command_table()) {
    SCOPED_TRACE(command->name);
    // insert gives false in `second` when the name is already in the set, which is how a duplicate
    // is found.
    EXPECT_TRUE(command_names.insert(command->name).second);
    EXPECT_FALSE(command->summary.empty());
    EXPECT_FALSE(command->description.empty());
    EXPECT_NE(command->run, nullptr);
    // Both sets start with the help option's names, so a command that defines `--help` or `-h`
    // itself fails here. They are made anew for each command, so different commands may share
    // option names.
    std::set<std::string_view> long_names{"help"};
    std::set<char> short_names{'h'};
    for (const OptionDefinition* option : command->options) {
      EXPECT_TRUE(long_names.insert(option->long_name).second) << option->long_name;
      for (const char letter : option->short_names) {
        EXPECT_TRUE(short_names.insert(letter).second) << letter;
      }
      EXPECT_FALSE(option->help.empty()) << option->long_name;
    }
    // Looking up the name must lead back to this same table entry, not merely to an equal one.
    EXPECT_EQ(find_command(command->name), command);
  }
  // `help` is a word the parser answers with a HelpRequest, so no command may take that name.
  EXPECT_EQ(find_command("help"), nullptr);
}

}  // namespace
}  // namespace brackenmoor_dat::explorer
