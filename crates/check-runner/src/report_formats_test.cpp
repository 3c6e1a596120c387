// Golden reports of one run in every format, and the text forms beneath them.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "json_text.hpp"
#include "report.hpp"
#include "report_test_support.hpp"
#include "seconds_text.hpp"

namespace check_runner {
namespace {

using std::chrono::nanoseconds;

CheckResult passes() { return {}; }

// The start and end lines are the same and the columns are fixed at 27 and 50, so a descriptor's
// span differs only by `line`. The JSON check list at the end of the tests expects exactly these
// numbers.
constexpr CheckDescriptor make_check(std::string_view full_name, std::size_t line,
                                     bool ignored = false) {
  return {full_name, "crates/brackenmoor-dat/audit/common/motion_command_names.cpp",
          line,      27,
          line,      50,
          ignored,   StopExpectation::No,
          "",        passes};
}

// Outcomes and selections point at these descriptors, which therefore live at namespace scope for
// the whole test program.
constexpr CheckDescriptor CLASSIFY =
    make_check("common::motion_command_names::tests::classify_known_commands", 39);
constexpr CheckDescriptor LOOKUP =
    make_check("common::motion_command_names::tests::lookup_known_commands", 23);
constexpr CheckDescriptor SORTED = make_check(
    "common::motion_command_names::tests::table_is_strictly_sorted_for_binary_search", 18, true);
constexpr CheckDescriptor AUDIT = make_check("shield_stance_has_three_backhand_rows", 110);

// Packs in what the formats treat differently: quotes, a tab, a control character and "]]>", which
// would end a CDATA section early. The check passes, so this text appears only in reports that
// show output.
const std::string LOOKUP_OUTPUT = "lookup line \"one\"\ttab\x01 ]]> end\n";
// The empty line, the markup characters, the "]]>", the indented lines and the final line break
// each have a visible trace in the JUnit text expected further down.
const std::string AUDIT_OUTPUT =
    "Skipping first line\n"
    "second <line> & ]]> more\n"
    "\n"
    "thread 'shield_stance_has_three_backhand_rows' stopped at checks.cpp:19:5:\n"
    "assertion `left == right` failed: backhand rows\n"
    "  left: 2\n"
    " right: 3\n";

// The four checks as they ended, one at a time and in registry order.
const std::vector<CheckOutcome> RUN = {
    {&CLASSIFY, CheckStatus::Passed, {}, nanoseconds(571)},
    {&LOOKUP, CheckStatus::Passed, LOOKUP_OUTPUT, nanoseconds(1773)},
    {&SORTED, CheckStatus::Ignored, {}, {}},
    {&AUDIT, CheckStatus::Failed, AUDIT_OUTPUT, nanoseconds(551249294)},
};

constexpr std::chrono::duration<double> HALF_A_SECOND{0.5};

// The colour is undone by two sequences: ESC ( B selects the ASCII character set and ESC [ m
// clears the attributes. Expected texts must hold both, or the comparison fails on bytes that a
// terminal does not show.
std::string green(std::string_view word) { return "\x1b[32m" + std::string(word) + "\x1b(B\x1b[m"; }
std::string red(std::string_view word) { return "\x1b[31m" + std::string(word) + "\x1b(B\x1b[m"; }
std::string yellow(std::string_view word) {
  return "\x1b[33m" + std::string(word) + "\x1b(B\x1b[m";
}

// `AUDIT_OUTPUT` already ends its last line, so the two line breaks after it make two blank lines.
// This constant has to stay below `AUDIT_OUTPUT`, because namespace-scope strings in one source
// file are initialised from top to bottom.
const std::string FAILURES_SECTION =
    "\n"
    "failures:\n"
    "\n"
    "---- shield_stance_has_three_backhand_rows stdout ----\n" +
    AUDIT_OUTPUT +
    "\n"
    "\n"
    "failures:\n"
    "    shield_stance_has_three_backhand_rows\n";

// Starts with the full stop because the result word before it is coloured on its own. The ignored
// check has its own count and is not among the passed ones.
const std::string COUNTS =
    ". 2 passed; 1 failed; 1 ignored; 0 measured; 0 filtered out; finished in 0.50s\n\n";

// Indexed like `RUN`: entry 0 is the start of the first outcome, entry 3 that of the last.
const std::string JSON_STARTS[] = {
    R"({ "type": "test", "event": "started", "name": "common::motion_command_names::tests::classify_known_commands" })",
    R"({ "type": "test", "event": "started", "name": "common::motion_command_names::tests::lookup_known_commands" })",
    R"({ "type": "test", "event": "started", "name": "common::motion_command_names::tests::table_is_strictly_sorted_for_binary_search" })",
    R"({ "type": "test", "event": "started", "name": "shield_stance_has_three_backhand_rows" })",
};
// In a raw literal \n stays a backslash and an n, which is how JSON spells the line break. Angle
// brackets, the ampersand and "]]>" need no escape here. Both JSON cases use this text, since a
// failed check's output is reported even when `show_output` is off.
const std::string JSON_AUDIT_STDOUT =
    R"("stdout": "Skipping first line\nsecond <line> & ]]> more\n\nthread 'shield_stance_has_three_backhand_rows' )"
    R"(stopped at checks.cpp:19:5:\nassertion `left == right` failed: backhand rows\n  left: 2\n right: 3\n")";
// Shared by both JSON cases: an ignored check gets no "exec_time", even with `report_time` on.
const std::string JSON_IGNORED =
    R"({ "type": "test", "name": "common::motion_command_names::tests::table_is_strictly_sorted_for_binary_search", )"
    R"("event": "ignored" })";
// The suite's own time is present whether or not `report_time` is set; that setting governs only
// the times of single checks.
const std::string JSON_SUITE_END =
    R"({ "type": "suite", "event": "failed", "passed": 2, "failed": 1, "ignored": 1, "measured": 0, )"
    R"("filtered_out": 0, "exec_time": 0.5 })";

// The counts stand in the opening tag, ahead of the results, so they must be known before the
// first byte is written. The ignored check counts in both tests="4" and skipped="1", yet the JUnit
// cases below expect no testcase element for it.
const std::string JUNIT_START =
    R"(<?xml version="1.0" encoding="UTF-8"?><testsuites><testsuite name="test" package="test" id="0" errors="0" )"
    R"(failures="1" tests="4" skipped="1" >)";
// Each line of output sits in its own CDATA section, with line breaks written between sections as
// "&#xA;". The empty line therefore shows as two breaks in a row, and the final line break leaves
// an empty section at the end. The "]]>" is cut after "]]", so that neither section contains the
// full end mark.
const std::string JUNIT_AUDIT_OUTPUT =
    "<failure type=\"assert\"/><system-out><![CDATA[Skipping first line]]>&#xA;"
    "<![CDATA[second <line> & ]]]]><![CDATA[> more]]>&#xA;&#xA;"
    "<![CDATA[thread 'shield_stance_has_three_backhand_rows' stopped at checks.cpp:19:5:]]>&#xA;"
    "<![CDATA[assertion `left == right` failed: backhand rows]]>&#xA;<![CDATA[  left: 2]]>&#xA;"
    "<![CDATA[ right: 3]]>&#xA;<![CDATA[]]></system-out></testcase>";
const std::string JUNIT_END = "<system-out/><system-err/></testsuite></testsuites>\n";

struct GoldenReport {
  std::string_view description;
  ReportSettings settings;
  std::string expected;
};

class GoldenReports : public testing::TestWithParam<GoldenReport> {};

// Compares the whole text, so a changed space or line break in a format fails here. The
// description tells which case it was, as the test's name holds only a number.
TEST_P(GoldenReports, MatchTheirFormat) {
  EXPECT_EQ(whole_report(RUN, GetParam().settings, 0, HALF_A_SECOND), GetParam().expected)
      << GetParam().description;
}

INSTANTIATE_TEST_SUITE_P(
    Report, GoldenReports,
    testing::Values(
        GoldenReport{
            "pretty, coloured, with times",
            {.format = ReportFormat::Pretty, .colored = true, .report_time = true},
            "\n"
            "running 4 tests\n"
            "test common::motion_command_names::tests::classify_known_commands ... " +
                green("ok") +
                " <0.000s>\n"
                "test common::motion_command_names::tests::lookup_known_commands ... " +
                green("ok") +
                " <0.000s>\n"
                "test common::motion_command_names::tests::table_is_strictly_sorted_for_binary_search ... " +
                yellow("ignored") +
                "\n"
                "test shield_stance_has_three_backhand_rows ... " +
                red("FAILED") + " <0.551s>\n" + FAILURES_SECTION +
                "\ntest result: " + red("FAILED") + COUNTS},
        GoldenReport{"terse, coloured",
                     {.format = ReportFormat::Terse, .colored = true, .report_time = true},
                     "\nrunning 4 tests\n" + green(".") + green(".") + yellow("i") + red("F") +
                         FAILURES_SECTION + "\ntest result: " + red("FAILED") + COUNTS},
        GoldenReport{
            "json",
            {.format = ReportFormat::Json},
            R"({ "type": "suite", "event": "started", "test_count": 4 })"
            "\n" +
                JSON_STARTS[0] + "\n" +
                R"({ "type": "test", "name": "common::motion_command_names::tests::classify_known_commands", "event": "ok" })"
                "\n" +
                JSON_STARTS[1] + "\n" +
                R"({ "type": "test", "name": "common::motion_command_names::tests::lookup_known_commands", "event": "ok" })"
                "\n" +
                JSON_STARTS[2] + "\n" + JSON_IGNORED + "\n" + JSON_STARTS[3] + "\n" +
                R"({ "type": "test", "name": "shield_stance_has_three_backhand_rows", "event": "failed", )" +
                JSON_AUDIT_STDOUT + " }\n" + JSON_SUITE_END + "\n"},
        GoldenReport{
            "json with output and times",
            {.format = ReportFormat::Json, .show_output = true, .report_time = true},
            R"({ "type": "suite", "event": "started", "test_count": 4 })"
            "\n" +
                JSON_STARTS[0] + "\n" +
                R"({ "type": "test", "name": "common::motion_command_names::tests::classify_known_commands", "event": "ok", "exec_time": 0.000000571 })"
                "\n" +
                JSON_STARTS[1] + "\n" +
                R"({ "type": "test", "name": "common::motion_command_names::tests::lookup_known_commands", "event": "ok", "exec_time": 0.000001773, "stdout": "lookup line \"one\"\ttab\u0001 ]]> end\n" })"
                "\n" +
                JSON_STARTS[2] + "\n" + JSON_IGNORED + "\n" + JSON_STARTS[3] + "\n" +
                R"({ "type": "test", "name": "shield_stance_has_three_backhand_rows", "event": "failed", "exec_time": 0.551249294, )" +
                JSON_AUDIT_STDOUT + " }\n" + JSON_SUITE_END + "\n"},
        GoldenReport{
            "junit",
            {.format = ReportFormat::Junit, .colored = true},
            JUNIT_START +
                R"(<testcase classname="unknown" name="common::motion_command_names::tests::classify_known_commands" time="0"/>)"
                R"(<testcase classname="unknown" name="common::motion_command_names::tests::lookup_known_commands" time="0"/>)"
                R"(<testcase classname="unknown" name="shield_stance_has_three_backhand_rows" time="0">)" +
                JUNIT_AUDIT_OUTPUT + JUNIT_END},
        GoldenReport{
            "junit with output and times",
            {.format = ReportFormat::Junit, .show_output = true, .report_time = true},
            JUNIT_START +
                R"(<testcase classname="unknown" name="common::motion_command_names::tests::classify_known_commands" time="0.000000571"/>)"
                R"(<testcase classname="unknown" name="common::motion_command_names::tests::lookup_known_commands" time="0.000001773">)"
                "<system-out><![CDATA[lookup line \"one\"\ttab\xEF\xBF\xBD ]]]]><![CDATA[> end]]>&#xA;"
                "<![CDATA[]]></system-out></testcase>"
                R"(<testcase classname="unknown" name="shield_stance_has_three_backhand_rows" time="0.551249294">)" +
                JUNIT_AUDIT_OUTPUT + JUNIT_END}),
    [](const testing::TestParamInfo<GoldenReport>& info) { return std::to_string(info.index); });

TEST(Report, ShuffledRunsNameTheirSeed) {
  const std::vector<CheckOutcome> one = {{&CLASSIFY, CheckStatus::Passed, {}, {}}};
  // Only the opening is compared, because the seed belongs to the header and the rest is covered
  // by the golden reports.
  EXPECT_TRUE(whole_report(one, {}, 3, HALF_A_SECOND, 7)
                  .starts_with("\nrunning 1 test (shuffle seed: 7)\n"));
  // The seed is the largest 64-bit unsigned value, 2^64 - 1. Going through a signed integer or a
  // double on the way would change its digits.
  EXPECT_TRUE(
      whole_report(one, {.format = ReportFormat::Json}, 3, HALF_A_SECOND, 18446744073709551615U)
          .starts_with(R"({ "type": "suite", "event": "started", "test_count": 1, )"
                       R"("shuffle_seed": 18446744073709551615 })"
                       "\n"));
  // The JUnit document carries neither the seed nor the 3 filtered-out checks, and a run without
  // checks still gives a complete document with zero counts.
  EXPECT_EQ(
      whole_report({}, {.format = ReportFormat::Junit}, 3, HALF_A_SECOND, 7),
      R"(<?xml version="1.0" encoding="UTF-8"?><testsuites><testsuite name="test" package="test" id="0" )"
      R"(errors="0" failures="0" tests="0" skipped="0" ><system-out/><system-err/></testsuite></testsuites>)"
      "\n");
}

struct OutputInJunit {
  std::string_view output;
  std::string_view system_out;  // what the failed check's <system-out> holds
};

class JunitOutputs : public testing::TestWithParam<OutputInJunit> {};

// Puts one output at a time into a failed check and looks for its testcase element anywhere in the
// document, leaving the surrounding tags to the golden reports. The name is an attribute value, so
// its markup characters and quotes must become entities, while the output relies on CDATA
// sections.
TEST_P(JunitOutputs, StayWellFormed) {
  static constexpr CheckDescriptor ODD_NAME = make_check("odd::<name> & \"quotes\"", 1);
  const std::string report =
      whole_report({{&ODD_NAME, CheckStatus::Failed, std::string(GetParam().output), {}}},
                   {.format = ReportFormat::Junit});
  const std::string expected =
      R"(<testcase classname="unknown" name="odd::&lt;name&gt; &amp; &quot;quotes&quot;" )"
      R"(time="0"><failure type="assert"/><system-out>)" +
      std::string(GetParam().system_out) + "</system-out></testcase>";
  EXPECT_NE(report.find(expected), std::string::npos) << report;
}

// Covers the edges of line splitting, of "]]>" splitting and of character replacement. A leading
// line break gives an empty first section, and three breaks in a row give three "&#xA;". For
// "]]]>>" the cut falls before the first ">", leaving "]]]" in one section and ">>" in the next.
// An invalid byte, escape, bell, U+FFFE and U+FFFF each become one U+FFFD, since XML 1.0 cannot
// hold them, while tab, return and delete are kept.
INSTANTIATE_TEST_SUITE_P(
    Report, JunitOutputs,
    testing::Values(
        OutputInJunit{"no line break", "<![CDATA[no line break]]>"},
        OutputInJunit{
            "\nfirst\n\n\nsecond\n",
            "<![CDATA[]]>&#xA;<![CDATA[first]]>&#xA;&#xA;&#xA;<![CDATA[second]]>&#xA;<![CDATA[]]>"},
        OutputInJunit{"a]]>b]]>", "<![CDATA[a]]]]><![CDATA[>b]]]]><![CDATA[>]]>"},
        OutputInJunit{"]]]>>", "<![CDATA[]]]]]><![CDATA[>>]]>"},
        OutputInJunit{"bad \xFF byte", "<![CDATA[bad \xEF\xBF\xBD byte]]>"},
        OutputInJunit{
            "escape \x1B[0m, bell \x07, tab \t, return \r, delete \x7F",
            "<![CDATA[escape \xEF\xBF\xBD[0m, bell \xEF\xBF\xBD, tab \t, return \r, delete \x7F]]>"},
        OutputInJunit{"not characters \xEF\xBF\xBE\xEF\xBF\xBF",
                      "<![CDATA[not characters \xEF\xBF\xBD\xEF\xBF\xBD]]>"}));

TEST(Report, JsonStringsEscapeWhatJsonRequires) {
  using namespace std::string_view_literals;
  EXPECT_EQ(json_string(""), R"("")");
  EXPECT_EQ(json_string("say \"hi\" C:\\dats"), R"("say \"hi\" C:\\dats")");
  EXPECT_EQ(json_string("\b\f\n\r\t"), R"("\b\f\n\r\t")");
  // The sv suffix keeps the literal's full length. As a plain C string it would end at the
  // embedded NUL, and the rest would go untested.
  EXPECT_EQ(json_string("nul\0 \x01 \x1B \x1F \x7F"sv),
            R"("nul\u0000 \u0001 \u001b \u001f \u007f")");
  EXPECT_EQ(json_string("caf\xC3\xA9 \xE2\x82\xAC"), "\"caf\xC3\xA9 \xE2\x82\xAC\"");
  // FF and FE can never begin a character, so each gets its own U+FFFD. The cut-off sequence E2 82
  // is the start of one three-byte character and is replaced once, not once per byte.
  EXPECT_EQ(json_string("bad \xFF\xFE byte \xE2\x82"),
            "\"bad \xEF\xBF\xBD\xEF\xBF\xBD byte \xEF\xBF\xBD\"");
}

// The first form drops trailing zeros and never falls back to an exponent here: 505 ns keeps its
// leading zeros, and 100000 hours give 360000000. The value 62.000000001 needs all nine decimals
// to survive. The second form has three fixed decimals.
TEST(Report, SecondsAreTheShortestDecimalThatReadsBack) {
  EXPECT_EQ(seconds_text(nanoseconds(0)), "0");
  EXPECT_EQ(seconds_text(nanoseconds(505)), "0.000000505");
  EXPECT_EQ(seconds_text(nanoseconds(100704134)), "0.100704134");
  EXPECT_EQ(seconds_text(nanoseconds(1500000000)), "1.5");
  EXPECT_EQ(seconds_text(nanoseconds(2000000000)), "2");
  EXPECT_EQ(seconds_text(nanoseconds(62000000001)), "62.000000001");
  EXPECT_EQ(seconds_text(std::chrono::hours(100000)), "360000000");
  EXPECT_EQ(seconds_with_milliseconds(nanoseconds(551249294)), "0.551s");
  EXPECT_EQ(seconds_with_milliseconds(nanoseconds(0)), "0.000s");
  // Rounds to the nearest millisecond with a carry into the seconds: 61.9996 becomes 62.000, where
  // cutting off digits would give 61.999.
  EXPECT_EQ(seconds_with_milliseconds(nanoseconds(61999600000)), "62.000s");
}

TEST(CheckList, JsonNamesEachCheckWithItsSourceSpan) {
  // The second value says whether the check would run, and it agrees with each descriptor's own
  // ignored flag. One of the two is ignored, hence the final "ignored": 1 beside a total of 2.
  const std::vector<SelectedCheck> checks = {{&LOOKUP, true}, {&SORTED, false}};
  std::ostringstream out;
  write_check_list(out, checks, ReportFormat::Json);
  EXPECT_EQ(
      out.str(),
      R"({ "type": "suite", "event": "discovery" })"
      "\n"
      R"({ "type": "test", "event": "discovered", "name": "common::motion_command_names::tests::lookup_known_commands", )"
      R"("ignore": false, "ignore_message": "", "source_path": "crates/brackenmoor-dat/audit/common/motion_command_names.cpp", )"
      R"("start_line": 23, "start_col": 27, "end_line": 23, "end_col": 50 })"
      "\n"
      R"({ "type": "test", "event": "discovered", "name": "common::motion_command_names::tests::table_is_strictly_sorted_for_binary_search", )"
      R"("ignore": true, "ignore_message": "", "source_path": "crates/brackenmoor-dat/audit/common/motion_command_names.cpp", )"
      R"("start_line": 18, "start_col": 27, "end_line": 18, "end_col": 50 })"
      "\n"
      R"({ "type": "suite", "event": "completed", "tests": 2, "benchmarks": 0, "total": 2, "ignored": 1 })"
      "\n");
  // JUnit has no list form of its own, so the same checks come out as plain text with the count
  // line.
  std::ostringstream junit;
  write_check_list(junit, checks, ReportFormat::Junit);
  EXPECT_EQ(
      junit.str(),
      "common::motion_command_names::tests::lookup_known_commands: test\n"
      "common::motion_command_names::tests::table_is_strictly_sorted_for_binary_search: test\n"
      "\n"
      "2 tests, 0 benchmarks\n");
}

}  // namespace
}  // namespace check_runner
