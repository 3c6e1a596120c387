/*
 * Runs execute_check on small check bodies, one for each ending under test: a plain return, a
 * returned error, a stop, an unmet expect_eq, a standard exception and a thrown int. Each
 * ExecutionCase pairs a body with a stop expectation, and the single parameterised test turns it
 * into a descriptor, collects what is written and compares both the status and the whole text. The
 * expected reports contain line numbers taken from __LINE__, so the bodies that stop must keep
 * their distance from the constants above them.
 */
#include "check_execution.hpp"

#include <regex>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include <check_runner/expect.hpp>
#include <check_runner/output_capture.hpp>

namespace check_runner {
namespace {

// Prints before succeeding, so the cases also pin down order: the check's own text comes first and
// a note about a missing stop follows it.
CheckResult returns_success() {
  print("fine\n");
  return {};
}

CheckResult returns_error() {
  return std::unexpected(std::string("table id 0x0E000001 is not 0x30000000"));
}

// The line of the stop call, which the report names. The call is three lines below this one, hence
// + 3; adding or removing a line in between makes STOP_REPORT wrong.
constexpr unsigned STOP_LINE = __LINE__ + 3;
CheckResult stops() {
  print("before the stop\n");
  stop("rows under {}: {}", "SwordShieldCombat", 2);
}

// Works like STOP_LINE, with expect_eq two lines down. The report must name the caller's line, not
// one inside the expectation's own code.
constexpr unsigned EXPECTATION_LINE = __LINE__ + 2;
CheckResult fails_expectation() {
  expect_eq(2, 3, "Backhand rows");
  return {};
}

CheckResult throws_standard_exception() { throw std::out_of_range("row 9 of 8"); }

// An int is not a std::exception and has no what() to quote, so the report falls back to a fixed
// sentence.
CheckResult throws_something_else() { throw 42; }

// The stop report with the column, which differs between compilers, made "C".
std::string with_column_hidden(const std::string& output) {
  // The pattern demands a colon after the column: "check_execution_test.cpp:45:3:" becomes
  // "check_execution_test.cpp:45:C:", while "7:3 returned an error" in the report of a returned
  // error keeps its column.
  static const std::regex column(R"((check_execution_test\.cpp:\d+):\d+:)");
  return std::regex_replace(output, column, "$1:C:");
}

struct ExecutionCase {
  std::string_view description;
  CheckBody body;
  StopExpectation expectation;
  // Compared as a substring, and set only for YesWithMessage: "SwordShield" is enough to accept
  // "rows under SwordShieldCombat: 2".
  std::string_view expected_stop_message;
  CheckStatus status;
  std::string output;  // with the stop column hidden
};

class Execution : public testing::TestWithParam<ExecutionCase> {};

TEST_P(Execution, JudgesTheEndingAndReportsIt) {
  const ExecutionCase& expected = GetParam();
  // The first 7 and 3 are the line and column that the returned-error report prints as ":7:3".
  const CheckDescriptor check{"suite::case",
                              "crates/check-runner/src/check_execution_test.cpp",
                              7,
                              3,
                              7,
                              12,
                              false,
                              expected.expectation,
                              expected.expected_stop_message,
                              expected.body};
  std::string output;
  // No case expects Ignored, so a status that was never assigned would fail the comparison below.
  CheckStatus status = CheckStatus::Ignored;
  {
    // The collector lives only for the call, so the output is compared after collecting has ended.
    const ScopedOutput collect(output);
    status = execute_check(check);
  }
  EXPECT_EQ(status, expected.status) << expected.description;
  EXPECT_EQ(with_column_hidden(output), expected.output) << expected.description;
}

const std::string STOP_REPORT = fmt::format(
    "before the stop\n\nthread 'suite::case' stopped at crates/check-runner/src/check_execution_test.cpp:{}:C:\n"
    "rows under SwordShieldCombat: 2\n",
    STOP_LINE);
const std::string EXPECTATION_REPORT = fmt::format(
    "\nthread 'suite::case' stopped at crates/check-runner/src/check_execution_test.cpp:{}:C:\n"
    "assertion `left == right` failed: Backhand rows\n  left: 2\n right: 3\n",
    EXPECTATION_LINE);
// An exception carries no source location, so the place reads "<unknown>" and what() becomes the
// message.
const std::string EXCEPTION_REPORT = "\nthread 'suite::case' stopped at <unknown>:\nrow 9 of 8\n";

// Cases are named by index because GoogleTest allows only letters, digits and underscores in these
// names, and the descriptions contain spaces and commas. The assertions print the description
// instead.
INSTANTIATE_TEST_SUITE_P(
    CheckExecution, Execution,
    testing::Values(
        ExecutionCase{"returns", returns_success, StopExpectation::No, "", CheckStatus::Passed,
                      "fine\n"},
        ExecutionCase{"returns an error", returns_error, StopExpectation::No, "",
                      CheckStatus::Failed,
                      "\nthread 'suite::case' failed: the check defined at "
                      "crates/check-runner/src/check_execution_test.cpp:7:3 returned an error:\n"
                      "table id 0x0E000001 is not 0x30000000\n"},
        ExecutionCase{"stops", stops, StopExpectation::No, "", CheckStatus::Failed, STOP_REPORT},
        ExecutionCase{"unmet equality", fails_expectation, StopExpectation::No, "",
                      CheckStatus::Failed, EXPECTATION_REPORT},
        ExecutionCase{"standard exception", throws_standard_exception, StopExpectation::No, "",
                      CheckStatus::Failed, EXCEPTION_REPORT},
        ExecutionCase{
            "other exception", throws_something_else, StopExpectation::No, "", CheckStatus::Failed,
            "\nthread 'suite::case' stopped at <unknown>:\nan exception of unknown type escaped the check\n"},
        ExecutionCase{"expected stop", stops, StopExpectation::Yes, "", CheckStatus::Passed,
                      STOP_REPORT},
        ExecutionCase{"expected stop by exception", throws_standard_exception, StopExpectation::Yes,
                      "", CheckStatus::Passed, EXCEPTION_REPORT},
        ExecutionCase{"expected stop did not happen", returns_success, StopExpectation::Yes, "",
                      CheckStatus::Failed, "fine\nnote: test did not stop as expected\n"},
        ExecutionCase{"expected stop, error returned", returns_error, StopExpectation::Yes, "",
                      CheckStatus::Failed,
                      "\nthread 'suite::case' failed: the check defined at "
                      "crates/check-runner/src/check_execution_test.cpp:7:3 returned an error:\n"
                      "table id 0x0E000001 is not 0x30000000\n"},
        ExecutionCase{"expected message found", stops, StopExpectation::YesWithMessage,
                      "SwordShield", CheckStatus::Passed, STOP_REPORT},
        ExecutionCase{"expected message missing", stops, StopExpectation::YesWithMessage,
                      "UnarmedCombat", CheckStatus::Failed,
                      STOP_REPORT + "note: stop message did not contain expected string\n"
                                    "      stop message: \"rows under SwordShieldCombat: 2\"\n"
                                    " expected substring: \"UnarmedCombat\"\n"},
        ExecutionCase{"expected message, no stop", returns_success, StopExpectation::YesWithMessage,
                      "anything", CheckStatus::Failed,
                      "fine\nnote: test did not stop as expected\n"}),
    [](const testing::TestParamInfo<ExecutionCase>& info) { return std::to_string(info.index); });

}  // namespace
}  // namespace check_runner
