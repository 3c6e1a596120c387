/*
 * Compares console reports and plain check lists with exact text, using outcomes written by hand,
 * so no check body runs. Most tests go through a local `whole_report`, which turns a few flags
 * into settings and hands over to the shared helper; that one starts the run, reports each outcome
 * in order and finishes the run. Its default elapsed time of 1.234 seconds is why the summaries
 * say 1.23s. Tests that care about the moment of writing, or about one call alone, drive a writer
 * directly.
 */
#include "report.hpp"

#include <chrono>
#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "report_test_support.hpp"

namespace check_runner {
namespace {

CheckResult passes() { return {}; }

// Every descriptor gets the same source position, as only the names show up in the texts expected
// here.
constexpr CheckDescriptor make_check(std::string_view full_name) {
  return {full_name, "checks.cpp", 1, 4, 1, 10, false, StopExpectation::No, "", passes};
}

constexpr CheckDescriptor ALPHA = make_check("alpha");
constexpr CheckDescriptor BETA = make_check("beta");
constexpr CheckDescriptor GAMMA = make_check("gamma");
constexpr CheckDescriptor DELTA = make_check("delta");

// Writes a whole report in one of the two console formats.
std::string whole_report(const std::vector<CheckOutcome>& outcomes, bool terse, bool show_output,
                         bool one_at_a_time = false, std::size_t filtered_out = 0) {
  // Colour and check times keep their default of off, so the expected texts hold no escape
  // sequences or durations.
  const ReportSettings settings{.format = terse ? ReportFormat::Terse : ReportFormat::Pretty,
                                .show_output = show_output,
                                .one_at_a_time = one_at_a_time};
  // Passing settings as the second argument selects the shared overload, so this is not a call to
  // itself. The elapsed time is left at that helper's default.
  return whole_report(outcomes, settings, filtered_out);
}

// A passing check's output must vanish when `show_output` is off, so "dropped output" has no trace
// in the expected text.
TEST(Report, AllPassing) {
  EXPECT_EQ(
      whole_report(
          {{&ALPHA, CheckStatus::Passed, "dropped output\n"}, {&BETA, CheckStatus::Passed, {}}},
          false, false, false, 2),
      "\n"
      "running 2 tests\n"
      "test alpha ... ok\n"
      "test beta ... ok\n"
      "\n"
      "test result: ok. 2 passed; 0 failed; 0 ignored; 0 measured; 2 filtered out; finished in 1.23s\n"
      "\n");
}

// A run in which everything was filtered out still writes its header and summary, and counts as
// ok.
TEST(Report, NothingSelected) {
  EXPECT_EQ(
      whole_report({}, false, false, false, 4),
      "\n"
      "running 0 tests\n"
      "\n"
      "test result: ok. 0 passed; 0 failed; 0 ignored; 0 measured; 4 filtered out; finished in 1.23s\n"
      "\n");
}

TEST(Report, OneCheckTakesTheSingularNoun) {
  EXPECT_TRUE(whole_report({{&ALPHA, CheckStatus::Passed, {}}}, false, false)
                  .starts_with("\nrunning 1 test\n"));
  EXPECT_TRUE(whole_report({{&ALPHA, CheckStatus::Passed, {}}}, true, false)
                  .starts_with("\nrunning 1 test\n"));
}

// Completion order: gamma, alpha, delta, beta.
const std::vector<CheckOutcome> MIXED = {
    {&GAMMA, CheckStatus::Failed,
     "gamma says\n\nthread 'gamma' stopped at checks.cpp:9:5:\nboom\n"},
    {&ALPHA, CheckStatus::Passed, "alpha says\n"},
    {&DELTA, CheckStatus::Ignored, {}},
    {&BETA, CheckStatus::Failed, {}},
};

// What follows the result lines of `MIXED`, in both report forms.
const std::string MIXED_FAILURES_AND_SUMMARY =
    "failures:\n"
    "\n"
    "---- gamma stdout ----\n"
    "gamma says\n"
    "\n"
    "thread 'gamma' stopped at checks.cpp:9:5:\n"
    "boom\n"
    "\n"
    "\n"
    "failures:\n"
    "    beta\n"
    "    gamma\n"
    "\n"
    "test result: FAILED. 1 passed; 2 failed; 1 ignored; 0 measured; 0 filtered out; finished in 1.23s\n"
    "\n";

// Result lines follow completion order, but the closing list is sorted, so beta comes before
// gamma. Beta wrote nothing and therefore has no output block; alpha passed, so its output is left
// out.
TEST(Report, FailureSectionShowsCollectedOutputAndSortedNames) {
  EXPECT_EQ(whole_report(MIXED, false, false),
            "\n"
            "running 4 tests\n"
            "test gamma ... FAILED\n"
            "test alpha ... ok\n"
            "test delta ... ignored\n"
            "test beta ... FAILED\n"
            "\n" +
                MIXED_FAILURES_AND_SUMMARY);
}

// With no output to show, the first heading and its blank line are followed directly by the list
// of names.
TEST(Report, FailuresWithoutOutputListOnlyNames) {
  EXPECT_EQ(
      whole_report({{&BETA, CheckStatus::Failed, {}}}, false, false),
      "\n"
      "running 1 test\n"
      "test beta ... FAILED\n"
      "\n"
      "failures:\n"
      "\n"
      "failures:\n"
      "    beta\n"
      "\n"
      "test result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out; finished in 1.23s\n"
      "\n");
}

// Alpha passed silently, so it appears in the list of successes but has no output block. That list
// is sorted too, although gamma ended first.
TEST(Report, ShowOutputAddsASuccessSectionBeforeTheFailures) {
  const std::vector<CheckOutcome> outcomes = {
      {&GAMMA, CheckStatus::Passed, "gamma says\n"},
      {&ALPHA, CheckStatus::Passed, {}},
      {&BETA, CheckStatus::Failed, "beta says\n"},
  };
  EXPECT_EQ(
      whole_report(outcomes, false, true),
      "\n"
      "running 3 tests\n"
      "test gamma ... ok\n"
      "test alpha ... ok\n"
      "test beta ... FAILED\n"
      "\n"
      "successes:\n"
      "\n"
      "---- gamma stdout ----\n"
      "gamma says\n"
      "\n"
      "\n"
      "successes:\n"
      "    alpha\n"
      "    gamma\n"
      "\n"
      "failures:\n"
      "\n"
      "---- beta stdout ----\n"
      "beta says\n"
      "\n"
      "\n"
      "failures:\n"
      "    beta\n"
      "\n"
      "test result: FAILED. 2 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out; finished in 1.23s\n"
      "\n");
}

// Drives the writer by hand, because the text has to be looked at between the start and the end of
// a check.
TEST(Report, OneAtATimeWritesTheNameBeforeTheCheckRuns) {
  std::ostringstream out;
  const auto writer = make_report_writer(out, {.one_at_a_time = true});
  writer->run_started(2, std::nullopt);
  writer->check_started("alpha");
  EXPECT_EQ(out.str(), "\nrunning 2 tests\ntest alpha ... ");
  writer->check_finished({&ALPHA, CheckStatus::Passed, {}});
  // Delta ends without having been started. Alpha's end must have cleared the note that a line is
  // open, or delta's name would be missing here.
  writer->check_finished({&DELTA, CheckStatus::Ignored, {}});
  EXPECT_EQ(out.str(), "\nrunning 2 tests\ntest alpha ... ok\ntest delta ... ignored\n");
}

// The line break after the characters only ends their row, so the summary follows without the
// blank line that the pretty format has.
TEST(QuietReport, OneCharacterPerCheck) {
  EXPECT_EQ(whole_report(MIXED, true, false),
            "\n"
            "running 4 tests\n"
            "F.iF\n" +
                MIXED_FAILURES_AND_SUMMARY);
  EXPECT_EQ(
      whole_report({{&ALPHA, CheckStatus::Passed, "dropped\n"}}, true, false),
      "\n"
      "running 1 test\n"
      ".\n"
      "test result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in 1.23s\n"
      "\n");
}

// 178 is two full rows of 88 and 2 more. Index 87 is the 88th character, so its "i" closes the
// first row, and index 88 opens the second with "F". The running count follows full rows only,
// which leaves the last two dots without one.
TEST(QuietReport, BreaksTheLineAfterEvery88Characters) {
  std::vector<CheckOutcome> outcomes(178, CheckOutcome{&ALPHA, CheckStatus::Passed, {}});
  outcomes[87].status = CheckStatus::Ignored;
  outcomes[88].status = CheckStatus::Failed;
  const std::string report = whole_report(outcomes, true, false);
  const std::string expected_lines = "\nrunning 178 tests\n" + std::string(87, '.') +
                                     "i 88/178\nF" + std::string(87, '.') +
                                     " 176/178\n..\nfailures:\n";
  EXPECT_TRUE(report.starts_with(expected_lines)) << report;
}

// The full row has already ended its own line, so the break written before the summary shows up as
// a blank line.
TEST(QuietReport, AFullLastLineLeavesABlankLineBeforeTheSummary) {
  const std::vector<CheckOutcome> outcomes(88, CheckOutcome{&ALPHA, CheckStatus::Passed, {}});
  EXPECT_EQ(
      whole_report(outcomes, true, false),
      "\nrunning 88 tests\n" + std::string(88, '.') +
          " 88/88\n"
          "\n"
          "test result: ok. 88 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in 1.23s\n"
          "\n");
}

TEST(Report, ElapsedTimeHasTwoDecimals) {
  std::ostringstream out;
  // The summary can be written without a started run, which keeps this test to the time alone.
  make_report_writer(out, {})->run_finished({}, 0, std::chrono::duration<double>(62.0));
  EXPECT_NE(out.str().find("; finished in 62.00s\n\n"), std::string::npos) << out.str();
}

// A check that would not run, like delta, is listed and counted like the others. The terse form
// drops the count and the blank line before it, so an empty terse list is an empty text.
TEST(CheckList, NamesThenTheCount) {
  const std::vector<SelectedCheck> two = {{&ALPHA, true}, {&DELTA, false}};
  const std::vector<SelectedCheck> one = {{&BETA, true}};
  const auto listing = [](const std::vector<SelectedCheck>& checks, bool terse) {
    std::ostringstream out;
    write_check_list(out, checks, terse ? ReportFormat::Terse : ReportFormat::Pretty);
    return out.str();
  };
  EXPECT_EQ(listing(two, false), "alpha: test\ndelta: test\n\n2 tests, 0 benchmarks\n");
  EXPECT_EQ(listing(one, false), "beta: test\n\n1 test, 0 benchmarks\n");
  EXPECT_EQ(listing({}, false), "0 tests, 0 benchmarks\n");
  EXPECT_EQ(listing(two, true), "alpha: test\ndelta: test\n");
  EXPECT_EQ(listing({}, true), "");
}

}  // namespace
}  // namespace check_runner
