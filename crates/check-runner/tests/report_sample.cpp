// A program of four checks, named as the audit's are, whose output holds what
// is hard to carry in a report: quotes, control bytes, invalid UTF-8 and the
// end of an XML CDATA section. The report formats' acceptance test runs it.

#include <array>

#include <check_runner/check.hpp>
#include <check_runner/expect.hpp>
#include <check_runner/main.hpp>
#include <check_runner/output_capture.hpp>

namespace {

check_runner::CheckResult classify_known_commands() { return {}; }

check_runner::CheckResult lookup_known_commands() {
  check_runner::print("lookup line \"one\"\ttab\x01 ]]> end\n");
  return {};
}

check_runner::CheckResult table_is_strictly_sorted_for_binary_search() { return {}; }

check_runner::CheckResult shield_stance_has_three_backhand_rows() {
  check_runner::print(
      "Skipping first line\nsecond <line> & ]]> more\nbad \xFF\xFE bytes \x1B[0m \x7F\r\n\n");
  check_runner::expect_eq(2, 3, "backhand rows");
  return {};
}

constexpr check_runner::CheckDescriptor check(std::string_view full_name, std::size_t line,
                                              bool ignored, check_runner::CheckBody body) {
  return {full_name, "crates/check-runner/tests/report_sample.cpp",
          line,      27,
          line,      50,
          ignored,   check_runner::StopExpectation::No,
          "",        body};
}

constexpr std::array REGISTRY{
    check("common::motion_command_names::tests::classify_known_commands", 14, false,
          classify_known_commands),
    check("common::motion_command_names::tests::lookup_known_commands", 16, false,
          lookup_known_commands),
    check("common::motion_command_names::tests::table_is_strictly_sorted_for_binary_search", 21,
          true, table_is_strictly_sorted_for_binary_search),
    check("shield_stance_has_three_backhand_rows", 23, false,
          shield_stance_has_three_backhand_rows),
};
static_assert(check_runner::names_strictly_ascending(REGISTRY));

}  // namespace

int main(int argc, char** argv) {
  check_runner::run_main(REGISTRY, argc, argv);
  return 0;
}
