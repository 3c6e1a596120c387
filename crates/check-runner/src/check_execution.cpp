/*
 * Runs one check body and turns the way it ended into a CheckStatus. A returned error fails at
 * once, while a successful return or anything thrown goes to judge, which weighs it against the
 * check's stop expectation. Reports and notes use the calling thread's current output destination,
 * so they follow what the check printed there.
 */
#include "check_execution.hpp"

#include <exception>
#include <optional>
#include <string>

#include <check_runner/debug_format.hpp>
#include <check_runner/expect.hpp>
#include <check_runner/output_capture.hpp>

namespace check_runner {
namespace {

// Whether a check that ended this way passes, by its stop expectation; writes a
// note on an unmet expectation. `stop_message` is set when the check stopped.
CheckStatus judge(const CheckDescriptor& check, const std::optional<std::string>& stop_message) {
  switch (check.stop_expectation) {
    case StopExpectation::No:
      return stop_message.has_value() ? CheckStatus::Failed : CheckStatus::Passed;
    case StopExpectation::Yes:
    case StopExpectation::YesWithMessage: break;
  }
  if (!stop_message.has_value()) {
    write_output("note: test did not stop as expected\n");
    return CheckStatus::Failed;
  }
  // The match is a case-sensitive substring search: "out of range" accepts "index 7 out of range"
  // but not "Out of range".
  if (check.stop_expectation == StopExpectation::YesWithMessage &&
      stop_message->find(check.expected_stop_message) == std::string::npos) {
    print(
        "note: stop message did not contain expected string\n      stop message: {}\n expected substring: {}\n",
        debug_quote(*stop_message), debug_quote(check.expected_stop_message));
    return CheckStatus::Failed;
  }
  return CheckStatus::Passed;
}

}  // namespace

CheckStatus execute_check(const CheckDescriptor& check) {
  std::optional<std::string> stop_message;
  // Stays in the report for anything thrown other than Stop, which alone carries a source
  // position.
  std::string stop_position = "<unknown>";
  try {
    const CheckResult result = check.body();
    // This path bypasses judge, so a returned error fails even a check that is expected to stop.
    if (!result.has_value()) {
      print("\nthread '{}' failed: the check defined at {}:{}:{} returned an error:\n{}\n",
            check.full_name, check.source_file, check.start_line, check.start_column,
            result.error());
      return CheckStatus::Failed;
    }
  } catch (const Stop& stop) {
    const std::source_location& where = stop.location();
    stop_position = fmt::format("{}:{}:{}", where.file_name(), where.line(), where.column());
    stop_message = stop.message();
  } catch (const std::exception& error) {
    stop_message = error.what();
  } catch (...) {
    stop_message = "an exception of unknown type escaped the check";
  }
  // Reported before judging, so an expected stop is shown too and precedes any note.
  if (stop_message.has_value()) {
    print("\nthread '{}' stopped at {}:\n{}\n", check.full_name, stop_position, *stop_message);
  }
  return judge(check, stop_message);
}

}  // namespace check_runner
