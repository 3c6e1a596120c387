// The audit program's entry: it hands the registry of checks and the command
// line to the check runner, which selects, runs and reports them.

#include <array>
#include <cstddef>
#include <string_view>

#include <check_runner/check.hpp>
#include <check_runner/main.hpp>

#include "common/motion_command_names.hpp"

namespace {

// The file that defines the motion command vocabulary's checks, relative to the
// repository root.
constexpr std::string_view MOTION_COMMAND_NAMES_SOURCE =
    "crates/brackenmoor-dat/audit/common/motion_command_names.cpp";

// A check that runs when selected and passes by returning, whose function name
// (the last scope of `full_name`) starts at `line` and `column` of `source_file`.
constexpr check_runner::CheckDescriptor returning_check(std::string_view full_name,
                                                        std::string_view source_file, std::size_t line,
                                                        std::size_t column, check_runner::CheckBody body) {
  const std::size_t scope_end = full_name.rfind("::");
  const std::size_t name_length =
      scope_end == std::string_view::npos ? full_name.size() : full_name.size() - scope_end - 2;
  return {
      .full_name = full_name,
      .source_file = source_file,
      .start_line = line,
      .start_column = column,
      .end_line = line,
      .end_column = column + name_length,
      .ignored = false,
      .stop_expectation = check_runner::StopExpectation::No,
      .expected_stop_message = {},
      .body = body,
  };
}

namespace vocabulary_checks = common::motion_command_names::tests;

// Every check of the program, in ascending byte order of full name, the order
// in which the runner starts them.
constexpr std::array REGISTRY{
    returning_check("common::motion_command_names::tests::classify_known_commands",
                    MOTION_COMMAND_NAMES_SOURCE, 39, 27, vocabulary_checks::classify_known_commands),
    returning_check("common::motion_command_names::tests::lookup_known_commands",
                    MOTION_COMMAND_NAMES_SOURCE, 23, 27, vocabulary_checks::lookup_known_commands),
    returning_check("common::motion_command_names::tests::table_is_strictly_sorted_for_binary_search",
                    MOTION_COMMAND_NAMES_SOURCE, 18, 27,
                    vocabulary_checks::table_is_strictly_sorted_for_binary_search),
};
static_assert(check_runner::names_strictly_ascending(REGISTRY));

}  // namespace

int main(int argc, char** argv) {
  check_runner::run_main(REGISTRY, argc, argv);
  return 0;
}
