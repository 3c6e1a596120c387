// A check is a named function of no arguments that passes by returning success
// and fails by stopping (see expect.hpp) or by returning an error text. A
// program describes its checks in a constant registry of CheckDescriptor values
// and hands that registry to run_main (see main.hpp).
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace check_runner {

// What a check body returns: success, or an error text that fails the check.
using CheckResult = std::expected<void, std::string>;

// A check body: runs the check on the calling thread and returns its result.
using CheckBody = CheckResult (*)();

// Whether a check passes by stopping instead of returning.
enum class StopExpectation {
  No,              // passes only by returning success
  Yes,             // passes only by stopping
  YesWithMessage,  // passes only by stopping with a message that contains the expected text
};

// Constant description of one registered check.
struct CheckDescriptor {
  std::string_view full_name;    // printed, ordered by and matched against name filters
  std::string_view source_file;  // the defining file, relative to the repository root
  std::size_t start_line;        // span of the check's name in source_file (1-based)
  std::size_t start_column;
  std::size_t end_line;
  std::size_t end_column;
  bool ignored;                      // reported "ignored" without running unless asked for
  StopExpectation stop_expectation;  // how the check is meant to end
  std::string_view
      expected_stop_message;  // with YesWithMessage: text the stop message must contain
  CheckBody body;
};

// True when the full names are in strictly ascending byte order, as every
// registry must be; registries static_assert this.
constexpr bool names_strictly_ascending(std::span<const CheckDescriptor> registry) {
  for (std::size_t index = 1; index < registry.size(); ++index) {
    if (!(registry[index - 1].full_name < registry[index].full_name)) {
      return false;
    }
  }
  return true;
}

}  // namespace check_runner
