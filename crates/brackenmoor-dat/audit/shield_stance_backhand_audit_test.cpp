// Tests of the program's registry. The registry is constant data of the entry's
// translation unit, so this test compiles that unit itself, with its main
// renamed, and defines where the audit looks for the portal archive. Run as
//   shield_stance_backhand_audit_test --audit-with-fallback=PATH [ARGUMENT...]
// it is the audit program with its fallback location moved to PATH, which the
// end-to-end tests run; the shipped program has no such seam.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <brackenmoor_dat/internal/portal_dat_choice.hpp>
#include <brackenmoor_dat/utils.hpp>
#include <check_runner/main.hpp>

#define main shield_stance_backhand_audit_main
#include "shield_stance_backhand_audit.cpp"
#undef main

namespace {

// The option that makes this program the audit with a moved fallback location.
constexpr std::string_view AUDIT_WITH_FALLBACK = "--audit-with-fallback=";

// The fallback location of the audit run with AUDIT_WITH_FALLBACK; empty
// (naming nothing) while the tests run.
std::filesystem::path moved_fallback;

}  // namespace

// The archive as the library chooses it, between the environment variable and
// the moved fallback location.
std::optional<std::filesystem::path> audit_portal_dat_path() {
  const std::string variable(brackenmoor_dat::PORTAL_DAT_VARIABLE);
  return brackenmoor_dat::utils::choose_portal_dat_path(std::getenv(variable.c_str()),
                                                        moved_fallback);
}

namespace {

// The lines of the file at `path`, relative to the repository root.
std::vector<std::string> read_repository_file(std::string_view path) {
  std::ifstream file(std::filesystem::path(BRACKENMOOR_REPOSITORY_ROOT) / path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

TEST(Registry, HoldsTheChecksUnderTheirFullNamesInAscendingOrder) {
  const std::vector<std::string_view> expected{
      "common::motion_command_names::tests::classify_known_commands",
      "common::motion_command_names::tests::lookup_known_commands",
      "common::motion_command_names::tests::table_is_strictly_sorted_for_binary_search",
      "shield_stance_has_three_backhand_rows",
  };
  std::vector<std::string_view> names;
  for (const check_runner::CheckDescriptor& check : REGISTRY) {
    names.push_back(check.full_name);
    EXPECT_FALSE(check.ignored) << check.full_name;
    EXPECT_EQ(check.stop_expectation, check_runner::StopExpectation::No) << check.full_name;
  }
  EXPECT_EQ(names, expected);
}

TEST(Registry, PositionsPointAtEachChecksDefinition) {
  for (const check_runner::CheckDescriptor& check : REGISTRY) {
    SCOPED_TRACE(check.full_name);
    const std::vector<std::string> lines = read_repository_file(check.source_file);
    ASSERT_FALSE(lines.empty()) << "cannot read " << check.source_file;
    ASSERT_EQ(check.start_line, check.end_line);
    ASSERT_GE(check.start_line, 1U);
    ASSERT_LE(check.start_line, lines.size());
    ASSERT_GE(check.start_column, 1U);
    ASSERT_LT(check.start_column, check.end_column);
    const std::string_view line = lines[check.start_line - 1];
    ASSERT_LE(check.end_column - 1, line.size());

    // The function's name: the full name after its last scope, if it has any.
    const std::size_t scope_end = check.full_name.rfind("::");
    const std::string_view function_name = scope_end == std::string_view::npos
                                               ? check.full_name
                                               : check.full_name.substr(scope_end + 2);
    const std::size_t start = check.start_column - 1;
    EXPECT_EQ(line.substr(start, check.end_column - check.start_column), function_name);
    // The name is defined here: the result type before it, the empty parameter list after it.
    EXPECT_TRUE(line.substr(0, start).ends_with("check_runner::CheckResult ")) << line;
    EXPECT_TRUE(line.substr(check.end_column - 1).starts_with("() {")) << line;
  }
}

TEST(Registry, RunsAllChecksWithoutArgumentsAndReportsSuccess) {
  const std::vector<std::string_view> arguments{"shield_stance_backhand_audit"};
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(check_runner::run(REGISTRY, arguments, out, err), 0);
  const std::string report = out.str();
  EXPECT_TRUE(report.starts_with(fmt::format("\nrunning {} tests\n", REGISTRY.size()))) << report;
  for (const check_runner::CheckDescriptor& check : REGISTRY) {
    EXPECT_NE(report.find("test " + std::string(check.full_name) + " ... ok\n"), std::string::npos)
        << report;
  }
  const std::string summary = fmt::format(
      "\ntest result: ok. {} passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in ",
      REGISTRY.size());
  EXPECT_NE(report.find(summary), std::string::npos) << report;
  EXPECT_EQ(err.str(), "");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]).starts_with(AUDIT_WITH_FALLBACK)) {
    moved_fallback = std::string_view(argv[1]).substr(AUDIT_WITH_FALLBACK.size());
    // The audit sees its own name and the arguments after the option.
    argv[1] = argv[0];
    return shield_stance_backhand_audit_main(argc - 1, argv + 1);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
