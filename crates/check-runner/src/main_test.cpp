/*
 * Drives run from end to end on small compile-time registries, with string streams in place of the
 * process's output, and compares the status, the report and the error text. run_with supplies the
 * program name and masks the parts of a report that vary, so that whole reports can be compared
 * literally. Parameterised suites cover reports, exit statuses, colours and write failures, while
 * the chatty checks serve the concurrency and shuffle tests. The chatty checks share two global
 * counters, which a test must reset before the run it measures.
 */
#include <check_runner/main.hpp>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <check_runner/expect.hpp>
#include <check_runner/output_capture.hpp>

namespace check_runner {
namespace {

CheckResult passes() { return {}; }

CheckResult prints_and_passes() {
  print("evidence line\n");
  return {};
}

CheckResult ignored_body() {
  print("ignored check ran\n");
  return {};
}

// Counts down to the stop call in the function below: signature, print, stop. Adding or removing a
// line between here and that call breaks the expected reports.
constexpr unsigned STOP_LINE = __LINE__ + 3;
CheckResult stops() {
  print("before the stop\n");
  stop("value was {}", 7);
}

// A plain exception carries no source position, so the expected reports give its place as
// <unknown>.
CheckResult throws() { throw std::runtime_error("disk on fire"); }

// constexpr, so that the registries built from it can be tested by static_assert.
constexpr CheckDescriptor make_check(std::string_view full_name, CheckBody body,
                                     bool ignored = false) {
  return {full_name, "crates/check-runner/src/main_test.cpp",
          1,         1,
          1,         1,
          ignored,   StopExpectation::No,
          "",        body};
}

// Names must stay in ascending order, as asserted below. Adding a check also changes the counts
// written out in the expected reports, such as "running 5 tests" or "3 filtered out".
constexpr CheckDescriptor REGISTRY[] = {
    make_check("alpha::passes", passes),
    make_check("alpha::prints_and_passes", prints_and_passes),
    make_check("beta::ignored", ignored_body, true),
    make_check("beta::stops", stops),
    make_check("gamma::throws", throws),
};
static_assert(names_strictly_ascending(REGISTRY));

struct RunResult {
  int status;
  std::string out;  // with the times made "T" and the stop column made "C"
  std::string err;
};

// Puts a program name in front, because run drops its first argument, and returns the report with
// its varying parts masked. The error text is returned as written.
RunResult run_with(std::vector<std::string_view> arguments,
                   std::span<const CheckDescriptor> checks = REGISTRY) {
  arguments.insert(arguments.begin(), "checks");
  std::ostringstream out;
  std::ostringstream err;
  const int status = run(checks, arguments, out, err);
  // For example "finished in 0.01s" becomes "finished in T".
  static const std::regex elapsed(R"(finished in \d+\.\d\ds)");
  // Keeps the line and masks only the column: "main_test.cpp:42:3:" becomes "main_test.cpp:42:C:",
  // so the line is still compared with STOP_LINE.
  static const std::regex column(R"((main_test\.cpp:\d+):\d+:)");
  static const std::regex exec_time(R"("exec_time": [\d.]+)");
  std::string report =
      std::regex_replace(std::regex_replace(out.str(), elapsed, "finished in T"), column, "$1:C:");
  report = std::regex_replace(report, exec_time, R"("exec_time": T)");
  return {status, report, err.str()};
}

// Sets an environment variable for the lifetime of the object, then restores it.
class ScopedEnvironmentVariable {
 public:
  // The old value is copied into a string before apply runs, because setenv may invalidate the
  // pointer that getenv returned.
  ScopedEnvironmentVariable(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      previous_ = old;
    }
    apply(value);
  }
  ~ScopedEnvironmentVariable() { apply(previous_); }
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

 private:
  // No value means the variable is removed, which differs from setting it to an empty string; the
  // destructor relies on this to restore a variable that was unset before.
  void apply(const std::optional<std::string>& value) {
    if (value.has_value()) {
      setenv(name_, value->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  std::optional<std::string> previous_;
};

// What beta::stops leaves behind in full: its own print, a blank line, then the stop message with
// its place. The captured, uncaptured and concurrent reports are all expected to hold this same
// text.
const std::string STOP_REPORT_OF_BETA =
    "before the stop\n"
    "\n"
    "thread 'beta::stops' stopped at crates/check-runner/src/main_test.cpp:" +
    std::to_string(STOP_LINE) +
    ":C:\n"
    "value was 7\n";

struct GoldenRun {
  std::string_view description;
  std::vector<std::string_view> arguments;
  int status;
  std::string report;  // with the times made "T" and the stop column made "C"
};

class GoldenRuns : public testing::TestWithParam<GoldenRun> {};

// The error stream must stay empty even for runs with status 101: failing checks belong to the
// report, and only a run that could not be carried out or written uses the error stream.
TEST_P(GoldenRuns, WriteTheirWholeReport) {
  const RunResult result = run_with(GetParam().arguments);
  EXPECT_EQ(result.status, GetParam().status) << GetParam().description;
  EXPECT_EQ(result.err, "") << GetParam().description;
  EXPECT_EQ(result.out, GetParam().report) << GetParam().description;
}

// Text reports of whole runs use one thread, which fixes the order of the lines. The counts add up
// to the five registered checks: filtering by "alpha" runs 2 and leaves 3 filtered out. With
// --nocapture a check's output appears between its name and its result, and the failures section
// lists names only. Cases are named by index because test names cannot hold the spaces and dashes
// of the descriptions.
INSTANTIATE_TEST_SUITE_P(
    Run, GoldenRuns,
    testing::Values(
        GoldenRun{
            "one at a time",
            {"--test-threads=1"},
            101,
            "\n"
            "running 5 tests\n"
            "test alpha::passes ... ok\n"
            "test alpha::prints_and_passes ... ok\n"
            "test beta::ignored ... ignored\n"
            "test beta::stops ... FAILED\n"
            "test gamma::throws ... FAILED\n"
            "\n"
            "failures:\n"
            "\n"
            "---- beta::stops stdout ----\n" +
                STOP_REPORT_OF_BETA +
                "\n"
                "---- gamma::throws stdout ----\n"
                "\n"
                "thread 'gamma::throws' stopped at <unknown>:\n"
                "disk on fire\n"
                "\n"
                "\n"
                "failures:\n"
                "    beta::stops\n"
                "    gamma::throws\n"
                "\n"
                "test result: FAILED. 2 passed; 2 failed; 1 ignored; 0 measured; 0 filtered out; finished in T\n"
                "\n"},
        GoldenRun{
            "--show-output",
            {"--show-output", "--test-threads=1", "alpha"},
            0,
            "\n"
            "running 2 tests\n"
            "test alpha::passes ... ok\n"
            "test alpha::prints_and_passes ... ok\n"
            "\n"
            "successes:\n"
            "\n"
            "---- alpha::prints_and_passes stdout ----\n"
            "evidence line\n"
            "\n"
            "\n"
            "successes:\n"
            "    alpha::passes\n"
            "    alpha::prints_and_passes\n"
            "\n"
            "test result: ok. 2 passed; 0 failed; 0 ignored; 0 measured; 3 filtered out; finished in T\n"
            "\n"},
        GoldenRun{
            "--nocapture",
            {"--nocapture", "--test-threads=1", "prints", "stops"},
            101,
            "\n"
            "running 2 tests\n"
            "test alpha::prints_and_passes ... evidence line\n"
            "ok\n"
            "test beta::stops ... " +
                STOP_REPORT_OF_BETA +
                "FAILED\n"
                "\n"
                "failures:\n"
                "\n"
                "failures:\n"
                "    beta::stops\n"
                "\n"
                "test result: FAILED. 1 passed; 1 failed; 0 ignored; 0 measured; 3 filtered out; finished in T\n"
                "\n"},
        GoldenRun{
            "-q",
            {"-q", "--test-threads=1", "alpha", "beta::ignored"},
            0,
            "\n"
            "running 3 tests\n"
            "..i\n"
            "test result: ok. 2 passed; 0 failed; 1 ignored; 0 measured; 2 filtered out; finished in T\n"
            "\n"},
        GoldenRun{"list",
                  {"--list", "beta"},
                  0,
                  "beta::ignored: test\nbeta::stops: test\n\n2 tests, 0 benchmarks\n"},
        GoldenRun{"terse list",
                  {"--list", "-q", "alpha"},
                  0,
                  "alpha::passes: test\nalpha::prints_and_passes: test\n"},
        GoldenRun{"json one at a time",
                  {"--format=json", "--test-threads=1", "-Z", "unstable-options"},
                  101,
                  R"({ "type": "suite", "event": "started", "test_count": 5 }
{ "type": "test", "event": "started", "name": "alpha::passes" }
{ "type": "test", "name": "alpha::passes", "event": "ok" }
{ "type": "test", "event": "started", "name": "alpha::prints_and_passes" }
{ "type": "test", "name": "alpha::prints_and_passes", "event": "ok" }
{ "type": "test", "event": "started", "name": "beta::ignored" }
{ "type": "test", "name": "beta::ignored", "event": "ignored" }
{ "type": "test", "event": "started", "name": "beta::stops" }
{ "type": "test", "name": "beta::stops", "event": "failed", "stdout": "before the stop\n\nthread 'beta::stops' stopped at crates/check-runner/src/main_test.cpp:)" +
                      std::to_string(STOP_LINE) + R"(:C:\nvalue was 7\n" }
{ "type": "test", "event": "started", "name": "gamma::throws" }
{ "type": "test", "name": "gamma::throws", "event": "failed", "stdout": "\nthread 'gamma::throws' stopped at <unknown>:\ndisk on fire\n" }
{ "type": "suite", "event": "failed", "passed": 2, "failed": 2, "ignored": 1, "measured": 0, "filtered_out": 0, "exec_time": T }
)"}),
    [](const testing::TestParamInfo<GoldenRun>& info) { return std::to_string(info.index); });

// With four threads the result lines may come in any order, so they are gathered and compared
// without regard to it.
TEST(Run, ConcurrentRunReportsEveryCheckOnce) {
  const RunResult result = run_with({"--test-threads", "4"});
  EXPECT_EQ(result.status, 101);
  // A multiset rather than a set, so that a check reported twice makes the comparison fail.
  std::multiset<std::string> lines;
  std::istringstream report(result.out);
  std::string line;
  while (std::getline(report, line)) {
    // The summary also starts with "test ", so it is left out by its longer prefix.
    if (line.starts_with("test ") && !line.starts_with("test result")) {
      lines.insert(line);
    }
  }
  EXPECT_EQ(lines, (std::multiset<std::string>{
                       "test alpha::passes ... ok", "test alpha::prints_and_passes ... ok",
                       "test beta::ignored ... ignored", "test beta::stops ... FAILED",
                       "test gamma::throws ... FAILED"}));
  EXPECT_NE(result.out.find("---- beta::stops stdout ----\n" + STOP_REPORT_OF_BETA + "\n"),
            std::string::npos);
  EXPECT_EQ(result.out.find("evidence line"), std::string::npos)
      << "a passing check's output is dropped";
  EXPECT_TRUE(result.out.ends_with(
      "test result: FAILED. 2 passed; 2 failed; 1 ignored; 0 measured; 0 filtered out; finished in T\n\n"));
}

struct StatusCase {
  std::vector<std::string_view> arguments;
  int status;
  std::string_view summary;  // the summary line, or "" when there is none
};

class ExitStatus : public testing::TestWithParam<StatusCase> {};

// Looks for a fragment of the report instead of the whole, so the cases need not fix a thread
// count or an order.
TEST_P(ExitStatus, FollowsTheSelectedChecks) {
  const RunResult result = run_with(GetParam().arguments);
  EXPECT_EQ(result.status, GetParam().status);
  if (!GetParam().summary.empty()) {
    EXPECT_NE(result.out.find(GetParam().summary), std::string::npos) << result.out;
  }
}

// Several filters widen the selection: "alpha" and "ignored" together pick 2 + 1 = 3 checks.
// Matching respects case, so "Alpha" selects none, and selecting none still gives status 0. With
// --ignored only the ignored check runs, and the other 4 count as filtered out.
INSTANTIATE_TEST_SUITE_P(
    Run, ExitStatus,
    testing::Values(
        StatusCase{{"alpha"},
                   0,
                   "\ntest result: ok. 2 passed; 0 failed; 0 ignored; 0 measured; 3 filtered out"},
        StatusCase{{"no_such_check"},
                   0,
                   "\ntest result: ok. 0 passed; 0 failed; 0 ignored; 0 measured; 5 filtered out"},
        StatusCase{{"Alpha"}, 0, "\nrunning 0 tests\n"},
        StatusCase{
            {"beta::stops"},
            101,
            "\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 4 filtered out"},
        StatusCase{{"--exact", "alpha::passes"}, 0, "\nrunning 1 test\n"},
        StatusCase{{"--skip", "beta", "--skip=gamma"},
                   0,
                   "2 passed; 0 failed; 0 ignored; 0 measured; 3 filtered out"},
        StatusCase{{"--ignored"}, 0, "1 passed; 0 failed; 0 ignored; 0 measured; 4 filtered out"},
        StatusCase{{"--include-ignored", "alpha", "ignored"}, 0, "3 passed; 0 failed; 0 ignored"},
        StatusCase{{"--list"}, 0, "\n5 tests, 0 benchmarks\n"},
        StatusCase{{"--help"}, 0, "Usage: checks [OPTIONS] [FILTERS...]\n"},
        StatusCase{{"--bogus"}, 101, ""}, StatusCase{{"--test-threads=0"}, 101, ""}));

// Parsing ends before anything is written to the report stream, so a bad option leaves that stream
// empty even beside a valid filter.
TEST(Run, BadCommandLineWritesOnlyTheErrorAndRunsNothing) {
  const RunResult unknown = run_with({"alpha", "--bogus"});
  EXPECT_EQ(unknown.status, 101);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err, "error: Unrecognized option: 'bogus'\n");
  const RunResult missing = run_with({"--skip"});
  EXPECT_EQ(missing.err, "error: Argument to option 'skip' missing\n");
  const RunResult threads = run_with({"--test-threads", "many"});
  EXPECT_EQ(threads.err, "error: argument for --test-threads must be a number > 0\n");
}

TEST(Run, ThreadCountFromTheEnvironment) {
  // One at a time, the name is written before the check prints; several at
  // once, the whole line is written after it.
  {
    const ScopedEnvironmentVariable one("CHECK_RUNNER_THREADS", "1");
    EXPECT_NE(run_with({"--nocapture", "prints"})
                  .out.find("test alpha::prints_and_passes ... evidence line\nok\n"),
              std::string::npos);
  }
  {
    // Just one check is selected, yet the line is written afterwards: the layout follows the
    // configured thread count, not the number of checks.
    const ScopedEnvironmentVariable two("CHECK_RUNNER_THREADS", "2");
    EXPECT_NE(run_with({"--nocapture", "prints"})
                  .out.find("evidence line\ntest alpha::prints_and_passes ... ok\n"),
              std::string::npos);
    // The command line takes precedence over the variable, so this run is back to one at a time.
    EXPECT_NE(run_with({"--nocapture", "--test-threads=1", "prints"})
                  .out.find("test alpha::prints_and_passes ... evidence line\nok\n"),
              std::string::npos);
  }
  // Zero is rejected instead of being read as a default, and the message names the variable so the
  // user can tell it from a bad option.
  const ScopedEnvironmentVariable bad("CHECK_RUNNER_THREADS", "0");
  const RunResult result = run_with({"alpha"});
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "error: CHECK_RUNNER_THREADS is '0', should be a number > 0\n");
}

// Calls run directly because run_with would add a program name. The time is not masked here, so
// the comparison stops just before it.
TEST(Run, EmptyRegistryAndEmptyCommandLine) {
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(run({}, {}, out, err), 0);
  EXPECT_TRUE(out.str().starts_with(
      "\nrunning 0 tests\n\ntest result: ok. 0 passed; 0 failed; 0 ignored; 0 measured; "
      "0 filtered out; finished in "))
      << out.str();
}

// Checks for the concurrency tests: each prints many lines naming itself, then stops.
std::atomic<int> running_now{0};
// The highest value running_now has reached since the last reset.
std::atomic<int> most_running{0};

// The number is a template argument so that each instance is a separate function taking no
// parameters, as a check body must be.
template <int number>
CheckResult chatty() {
  const int running = ++running_now;
  int seen = most_running.load();
  // Raises the maximum without a lock. If another thread got in first, the failed exchange reloads
  // seen: with running 3 and seen 2, a competing store of 4 makes seen 4 and the loop ends without
  // lowering it.
  while (running > seen && !most_running.compare_exchange_weak(seen, running)) {}
  for (int line = 0; line < 200; ++line) {
    print("chatty {} line {}\n", number, line);
    // The pause halfway gives other threads time to start, so that checks really overlap and any
    // mixing of their output can show.
    if (line == 100) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // Must come before the stop, which ends the check; a decrement after it would not be reached.
  --running_now;
  stop("chatty {} done", number);
}

// Pairs each number with its name and its own chatty instance at compile time. The names are
// padded to two digits so that text order equals number order: "chatty::02" sorts before
// "chatty::10", while "chatty::2" would sort after it. The table holds 16 names, which is the most
// checks this can build.
template <int... numbers>
constexpr std::array<CheckDescriptor, sizeof...(numbers)> chatty_registry(
    std::integer_sequence<int, numbers...>) {
  constexpr std::array<std::string_view, 16> names = {
      "chatty::00", "chatty::01", "chatty::02", "chatty::03", "chatty::04", "chatty::05",
      "chatty::06", "chatty::07", "chatty::08", "chatty::09", "chatty::10", "chatty::11",
      "chatty::12", "chatty::13", "chatty::14", "chatty::15"};
  return {make_check(names[numbers], chatty<numbers>)...};
}

constexpr auto CHATTY_CHECKS = chatty_registry(std::make_integer_sequence<int, 16>());
static_assert(names_strictly_ascending(CHATTY_CHECKS));

// Builds each check's captured output in full and looks for it as one unbroken piece, so a single
// foreign line inside it fails the test.
TEST(Run, ConcurrentChecksNeverInterleaveTheirOutput) {
  running_now = 0;
  most_running = 0;
  const RunResult result = run_with({"--test-threads=8"}, CHATTY_CHECKS);
  EXPECT_EQ(result.status, 101);
  EXPECT_LE(most_running.load(), 8);
  EXPECT_GE(most_running.load(), 2) << "checks should overlap";
  for (int number = 0; number < 16; ++number) {
    std::string block = fmt::format("---- chatty::{:02} stdout ----\n", number);
    for (int line = 0; line < 200; ++line) {
      block += fmt::format("chatty {} line {}\n", number, line);
    }
    block += fmt::format(
        "\nthread 'chatty::{:02}' stopped at crates/check-runner/src/main_test.cpp:", number);
    EXPECT_NE(result.out.find(block), std::string::npos)
        << "output of chatty::" << number << " is not whole";
    EXPECT_NE(result.out.find(fmt::format("\ntest chatty::{:02} ... FAILED\n", number)),
              std::string::npos);
  }
}

// The upper bound is the rule under test. The lower bound is 2 and not 3, as it only has to show
// that the checks overlapped; the scheduler need not bring all three threads together.
TEST(Run, NeverRunsMoreChecksAtOnceThanAllowed) {
  running_now = 0;
  most_running = 0;
  EXPECT_EQ(run_with({"--test-threads=3"}, CHATTY_CHECKS).status, 101);
  EXPECT_LE(most_running.load(), 3);
  EXPECT_GE(most_running.load(), 2);
}

// Reports the name the system holds for the thread, through the check's own output, so the test
// can read it in the report.
CheckResult prints_thread_name() {
  std::array<char, 64> name{};
  pthread_getname_np(pthread_self(), name.data(), name.size());
  print("{}\n", name.data());
  return {};
}

constexpr CheckDescriptor NAMING_REGISTRY[] = {
    make_check("motion_names::tests::lookup", prints_thread_name)};

// Linux keeps at most 15 characters of a thread name, so "motion_names::tests::lookup" comes back
// as "motion_names::t". The check passes, so --show-output is needed to see what it printed.
TEST(Run, EachCheckRunsOnAThreadNamedAfterIt) {
  const RunResult result = run_with({"--show-output"}, NAMING_REGISTRY);
  EXPECT_NE(result.out.find("---- motion_names::tests::lookup stdout ----\nmotion_names::t\n"),
            std::string::npos)
      << result.out;
}

// The two cases are searched for separately because four threads may finish them in either order.
// The opening and the end are matched in place, so no progress lines may stand before or after the
// document.
TEST(Run, JunitReportIsOneDocumentWrittenAtTheEnd) {
  const RunResult result = run_with({"--format", "junit", "--test-threads=4", "alpha"});
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(result.out.starts_with(
      R"(<?xml version="1.0" encoding="UTF-8"?><testsuites><testsuite name="test" )"
      R"(package="test" id="0" errors="0" failures="0" tests="2" skipped="0" >)"))
      << result.out;
  EXPECT_NE(result.out.find(R"(<testcase classname="unknown" name="alpha::passes" time="0"/>)"),
            std::string::npos);
  EXPECT_NE(result.out.find(
                R"(<testcase classname="unknown" name="alpha::prints_and_passes" time="0"/>)"),
            std::string::npos);
  EXPECT_TRUE(result.out.ends_with("<system-out/><system-err/></testsuite></testsuites>\n"));
}

// A no_color without a value removes NO_COLOR for the case, while "" sets it to empty; both must
// leave colours on.
struct ColorCase {
  std::vector<std::string_view> arguments;
  bool out_is_terminal;
  std::optional<std::string> no_color;
  bool colored;
};

class Colors : public testing::TestWithParam<ColorCase> {};

// Calls run directly, because run_with does not pass a context and so cannot say whether the
// output is a terminal.
TEST_P(Colors, FollowTheChoiceTheTerminalAndNoColor) {
  const ScopedEnvironmentVariable no_color("NO_COLOR", GetParam().no_color);
  std::vector<std::string_view> arguments = {"checks", "alpha::passes"};
  arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(run(REGISTRY, arguments, out, err, {.out_is_terminal = GetParam().out_is_terminal}), 0);
  if (GetParam().colored) {
    EXPECT_NE(out.str().find("test alpha::passes ... \x1b[32mok\x1b(B\x1b[m\n"), std::string::npos)
        << out.str();
  }
  // Tests both directions: a coloured report has an escape character somewhere, an uncoloured one
  // has none at all.
  EXPECT_EQ(out.str().find('\x1b') != std::string::npos, GetParam().colored) << out.str();
}

// An explicit --color=always beats NO_COLOR, a missing terminal and --nocapture, each of which
// turns the automatic choice off. The JSON report stays plain even then.
INSTANTIATE_TEST_SUITE_P(
    Run, Colors,
    testing::Values(ColorCase{{}, true, std::nullopt, true}, ColorCase{{}, true, "", true},
                    ColorCase{{}, true, "1", false}, ColorCase{{}, false, std::nullopt, false},
                    ColorCase{{"--color=auto"}, true, std::nullopt, true},
                    ColorCase{{"--nocapture"}, true, std::nullopt, false},
                    ColorCase{{"--nocapture", "--color=always"}, true, std::nullopt, true},
                    ColorCase{{"--color=always"}, false, "1", true},
                    ColorCase{{"--color=never"}, true, std::nullopt, false},
                    ColorCase{{"--format=json", "--color=always"}, true, std::nullopt, false}));

// The names in the order a report's result lines give them.
std::vector<std::string> result_order(const std::string& report) {
  // The three dots after the name keep the summary line "test result: ok. ..." from matching.
  static const std::regex result_line(R"(test (\S+) \.\.\. )");
  std::vector<std::string> names;
  for (auto match = std::sregex_iterator(report.begin(), report.end(), result_line);
       match != std::sregex_iterator(); ++match) {
    names.push_back((*match)[1].str());
  }
  return names;
}

// Runs on one thread, so the order of the result lines is the order in which the checks ran.
TEST(Run, ShuffledOrderFollowsTheSeed) {
  const RunResult seven =
      run_with({"--shuffle-seed", "7", "--test-threads=1", "chatty"}, CHATTY_CHECKS);
  EXPECT_TRUE(seven.out.starts_with("\nrunning 16 tests (shuffle seed: 7)\n")) << seven.out;
  const std::vector<std::string> order = result_order(seven.out);
  // Both spellings of the option must give the same order; the "chatty" filter in the first run
  // matches all 16 checks and so changes nothing.
  EXPECT_EQ(order,
            result_order(run_with({"--shuffle-seed=7", "--test-threads=1"}, CHATTY_CHECKS).out));
  EXPECT_NE(order,
            result_order(run_with({"--shuffle-seed=8", "--test-threads=1"}, CHATTY_CHECKS).out));
  // The registry is in ascending order, so the sorted names must equal those of an unshuffled run;
  // a lost or repeated check would make the two differ.
  std::vector<std::string> sorted = order;
  std::ranges::sort(sorted);
  EXPECT_EQ(sorted, result_order(run_with({"--test-threads=1"}, CHATTY_CHECKS).out))
      << "every check runs once";
  EXPECT_NE(order, sorted);

  // --shuffle alone names the seed it drew, so that the order can be repeated.
  const RunResult drawn = run_with({"--shuffle", "--test-threads=1"}, CHATTY_CHECKS);
  // The match refers to the text of drawn.out, so drawn must stay alive and unchanged while seed
  // is used.
  std::smatch seed;
  // ASSERT and not EXPECT, because the run below needs the captured seed.
  ASSERT_TRUE(std::regex_search(drawn.out, seed,
                                std::regex(R"(running 16 tests \(shuffle seed: (\d+)\)\n)")))
      << drawn.out;
  EXPECT_EQ(
      result_order(drawn.out),
      result_order(
          run_with({"--shuffle-seed", seed[1].str(), "--test-threads=1"}, CHATTY_CHECKS).out));
}

struct WriteFailure {
  std::vector<std::string_view> arguments;
  std::string_view error;
};

class WriteFailures : public testing::TestWithParam<WriteFailure> {};

TEST_P(WriteFailures, EndTheRunWithStatus101AndOneLine) {
  std::vector<std::string_view> arguments = {"checks"};
  arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  // A stream without a buffer starts out in the bad state, so every write to it fails.
  std::ostream failing(nullptr);
  std::ostringstream err;
  // The selected checks pass, yet the status is 101, since a report that could not be written
  // outranks their result.
  EXPECT_EQ(run(REGISTRY, arguments, failing, err), 101);
  EXPECT_EQ(
      err.str(),
      fmt::format(
          "error: {}: Os {{ code: 5, kind: Uncategorized, message: \"Input/output error\" }}\n",
          GetParam().error));
}

// Check runs share the wording "listing tests" with the list itself; only the usage text has its
// own.
INSTANTIATE_TEST_SUITE_P(
    Run, WriteFailures,
    testing::Values(WriteFailure{{"--list"}, "io error when listing tests"},
                    WriteFailure{{"--list", "--format=json"}, "io error when listing tests"},
                    WriteFailure{{"alpha"}, "io error when listing tests"},
                    WriteFailure{{"--format=junit", "alpha"}, "io error when listing tests"},
                    WriteFailure{{"--help"}, "io error when writing the usage text"}));

// The same malformed value makes a check run fail, as the last expectation shows, but help and
// lists start no checks and must still work.
TEST(Run, AMalformedThreadCountDoesNotStopHelpOrList) {
  const ScopedEnvironmentVariable bad("CHECK_RUNNER_THREADS", "many");
  const RunResult help = run_with({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: checks [OPTIONS] [FILTERS...]\n"));
  const RunResult list = run_with({"--list", "alpha"});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out,
            "alpha::passes: test\nalpha::prints_and_passes: test\n\n2 tests, 0 benchmarks\n");
  EXPECT_EQ(run_with({"alpha"}).err,
            "error: CHECK_RUNNER_THREADS is 'many', should be a number > 0\n");
}

TEST(Run, HelpListsTheProgramsEnvironmentSettings) {
  const check_runner::EnvironmentSetting settings[] = {{"PORTAL_ARCHIVE", "Path of the archive"}};
  const std::vector<std::string_view> arguments = {"audit", "--help"};
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(run(REGISTRY, arguments, out, err, {.program_settings = settings}), 0);
  // The expected text comes from usage_text itself, which would also match if both left the
  // setting out; the search below rules that out.
  EXPECT_EQ(out.str(), usage_text("audit", settings));
  EXPECT_NE(out.str().find("PORTAL_ARCHIVE"), std::string::npos);
}

}  // namespace
}  // namespace check_runner
