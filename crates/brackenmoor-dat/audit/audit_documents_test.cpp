// The audit's manual page and completion script, made at build time from the
// check runner's option table: the page renders without a warning and names
// every option, environment setting and the archive's fallback location; the
// script, run by bash, completes the options and their fixed values.
#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <check_runner/command_line.hpp>

#include <brackenmoor_dat/testing/program_documents.hpp>
#include <brackenmoor_dat/testing/temporary_directory.hpp>

#include "audit_environment.hpp"

namespace {

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

TEST(AuditManualPageTest, RendersWithoutAWarningAndDocumentsEveryOptionAndSetting) {
  const auto rendered = brackenmoor_dat::testing::render_manual_page(AUDIT_MANUAL_PAGE);
  ASSERT_TRUE(rendered) << rendered.error();
  // Comparing with an empty string, not testing for emptiness, makes a failure print the warnings
  // themselves.
  EXPECT_EQ(rendered->warnings, "");
  const std::string& text = rendered->text;
  EXPECT_TRUE(contains(text, "shield_stance_backhand_audit [OPTION...] [FILTER...]")) << text;
  EXPECT_TRUE(contains(text, "brackenmoor-dat(1)"));
  EXPECT_TRUE(contains(text, AUDIT_FALLBACK_PORTAL_DAT));
  for (const check_runner::RunnerOption& option : check_runner::runner_options()) {
    // Rebuilds the heading the page should show: both spellings give "-x, --example", a lone long
    // name gives "--example" with no leading comma, and an option with a value has its value label
    // after a space.
    std::string label;
    if (option.short_name != '\0') label = fmt::format("-{}", option.short_name);
    if (!option.long_name.empty()) {
      label += fmt::format("{}--{}", label.empty() ? "" : ", ", option.long_name);
    }
    if (option.takes_value) label += fmt::format(" {}", check_runner::value_label(option));
    EXPECT_TRUE(contains(text, label)) << label;
    EXPECT_TRUE(contains(text, option.help)) << option.help;
  }
  // Both elements of the braced list must have one type for the loop to compile, hence the array's
  // explicit conversion to a span.
  for (const auto& settings :
       {check_runner::runner_environment(),
        std::span<const check_runner::EnvironmentSetting>(AUDIT_ENVIRONMENT)}) {
    for (const check_runner::EnvironmentSetting& setting : settings) {
      EXPECT_TRUE(contains(text, setting.name)) << setting.name;
    }
  }
}

// What the script offers for the last of `words`, with the program's name put in front as the
// command word; an empty last word asks for completion at a fresh position. Failure is thrown
// because gtest's ASSERT macros can't be used in a function that returns a value.
std::vector<std::string> completions(const std::vector<std::string>& words) {
  const brackenmoor_dat::testing::TemporaryDirectory directory;
  std::vector<std::string> line{"shield_stance_backhand_audit"};
  line.insert(line.end(), words.begin(), words.end());
  auto offered = brackenmoor_dat::testing::bash_completions(
      AUDIT_COMPLETION_SCRIPT, "_shield_stance_backhand_audit", line, directory.path());
  if (!offered) throw std::runtime_error(offered.error());
  return *offered;
}

TEST(AuditCompletionTest, OffersEveryOptionAndTheFixedValues) {
  std::vector<std::string> every_option;
  for (const check_runner::RunnerOption& option : check_runner::runner_options()) {
    if (option.short_name != '\0') every_option.push_back(fmt::format("-{}", option.short_name));
    if (!option.long_name.empty()) every_option.push_back(fmt::format("--{}", option.long_name));
  }
  // The comparison below is exact, order included. In byte order '-' precedes letters, so every
  // long option sorts ahead of the short ones.
  std::ranges::sort(every_option);
  EXPECT_EQ(completions({"-"}), every_option);
  EXPECT_EQ(completions({"--sh"}),
            (std::vector<std::string>{"--show-output", "--shuffle", "--shuffle-seed"}));
  EXPECT_EQ(completions({"--format", ""}),
            (std::vector<std::string>{"json", "junit", "pretty", "terse"}));
  // Bash treats = as a word break, so a typed --color=a reaches the script as three words; the
  // value must complete in this form too.
  EXPECT_EQ(completions({"--color", "=", "a"}), (std::vector<std::string>{"always", "auto"}));
  EXPECT_EQ(completions({"-Z", ""}), (std::vector<std::string>{"unstable-options"}));
  // --skip takes a value without fixed choices, so its arm returns with nothing instead of falling
  // through to the options.
  EXPECT_EQ(completions({"--skip", ""}), std::vector<std::string>{});
  // A word without a leading dash is a filter and takes the script's else branch.
  EXPECT_EQ(completions({"lookup"}), std::vector<std::string>{});
}

}  // namespace
