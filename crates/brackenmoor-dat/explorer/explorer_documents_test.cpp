// The manual page and the completion script made at build time from the
// command table: the page renders without a warning and names every command
// and option; the script, run by bash, completes commands, options, the
// values of options with a fixed set, and file and directory names.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <brackenmoor_dat/testing/program_documents.hpp>
#include <brackenmoor_dat/testing/temporary_directory.hpp>

#include "command_table.hpp"
#include "help_text.hpp"

namespace brackenmoor_dat::explorer {
namespace {

using brackenmoor_dat::testing::TemporaryDirectory;

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

TEST(ExplorerManualPageTest, RendersWithoutAWarningAndDocumentsEveryCommandAndOption) {
  const auto rendered = brackenmoor_dat::testing::render_manual_page(BRACKENMOOR_DAT_MANUAL_PAGE);
  // Stops the test here on failure, since the lines below read the result.
  ASSERT_TRUE(rendered) << rendered.error();
  EXPECT_EQ(rendered->warnings, "");
  const std::string& text = rendered->text;
  EXPECT_TRUE(contains(text, fmt::format("brackenmoor-dat - {}", PROGRAM_SUMMARY))) << text;
  EXPECT_TRUE(contains(text, "brackenmoor-dat [--help | --version]"));
  EXPECT_TRUE(contains(text, "shield_stance_backhand_audit(1)"));
  for (const Command* command : command_table()) {
    // Adds the command's name to failures reported during this pass of the loop.
    SCOPED_TRACE(command->name);
    EXPECT_TRUE(contains(text, command_synopsis(*command))) << command_synopsis(*command);
    for (const Paragraph& paragraph : command->description) {
      for (const Term& term : paragraph.terms) EXPECT_TRUE(contains(text, term.term)) << term.term;
    }
    for (const OptionDefinition* option : command->options) {
      EXPECT_TRUE(contains(text, option_label(*option))) << option_label(*option);
      // Only the first 40 characters of the help are looked for, so a change further on goes
      // unnoticed here; a shorter help is searched whole.
      EXPECT_TRUE(contains(text, option->help.substr(0, 40))) << option->help;
    }
  }
  for (const Term& option : program_options()) EXPECT_TRUE(contains(text, option.term));
}

// The words bash offers when completing the last of `words` (the program's
// name first), run in `directory`.
std::vector<std::string> completions(const std::vector<std::string>& words,
                                     const std::filesystem::path& directory) {
  auto offered = brackenmoor_dat::testing::bash_completions(BRACKENMOOR_DAT_COMPLETION_SCRIPT,
                                                            "_brackenmoor_dat", words, directory);
  // Throwing fails the test that asked, so a run that went wrong can't pass for one that offered
  // nothing.
  if (!offered) throw std::runtime_error(offered.error());
  return *offered;
}

// One row of the table below. The name becomes part of the test's name, so it must be unique and
// made of letters, digits and underscores. The words leave out the program's name, and the last
// one is the word being completed.
struct CompletionCase {
  const char* name;
  std::vector<std::string> words;
  std::vector<std::string> offered;
};

class ExplorerCompletionTest : public ::testing::TestWithParam<CompletionCase> {};

TEST_P(ExplorerCompletionTest, OffersWhatTheCommandTableAllows) {
  TemporaryDirectory directory;
  // The file and the directory both begin with "a", so completing "a" tells the kinds apart: both
  // are offered where a file is wanted, only "another" where a directory is. The temporary stream
  // closes at the end of this statement, so the file is complete before bash runs.
  std::ofstream(directory / "archive.dat") << "x";
  std::filesystem::create_directory(directory / "another");
  std::vector<std::string> words{"brackenmoor-dat"};
  words.insert(words.end(), GetParam().words.begin(), GetParam().words.end());
  // Compares whole lists, so an extra, missing or reordered word fails the case.
  EXPECT_EQ(completions(words, directory.path()), GetParam().offered);
}

// An empty last word asks for everything allowed at that place. The "=" is a word of its own
// because bash by default splits the line there, so "--sort=ti" reaches the script as three words.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExplorerCompletionTest,
    ::testing::Values(
        CompletionCase{"program_options", {"--"}, {"--help", "--version"}},
        CompletionCase{"an_option", {"ls", "archive.dat", "--so"}, {"--sort"}},
        CompletionCase{"a_fixed_value", {"ls", "archive.dat", "--sort", "p"}, {"plain"}},
        CompletionCase{"a_fixed_value_after_equals",
                       {"ls", "archive.dat", "--sort", "=", "ti"},
                       {"timestamp"}},
        CompletionCase{"every_layout", {"extract", "a.dat", "--layout", ""}, {"flat", "type"}},
        CompletionCase{
            "the_archive_is_a_file", {"ls", "-t", "0x30", "a"}, {"another", "archive.dat"}},
        CompletionCase{"an_id_is_not_a_file", {"cat", "archive.dat", "-f", "a"}, {}},
        CompletionCase{"a_list_is_a_file", {"cat", "archive.dat", "-T", "ar"}, {"archive.dat"}},
        CompletionCase{"a_directory_only", {"extract", "archive.dat", "-C", "a"}, {"another"}},
        CompletionCase{"a_value_without_a_fixed_set", {"ls", "archive.dat", "--type", ""}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The commands of the table whose names begin with `prefix`, sorted.
std::vector<std::string> commands_beginning(std::string_view prefix) {
  std::vector<std::string> commands;
  for (const Command* command : command_table()) {
    if (command->name.starts_with(prefix)) commands.emplace_back(command->name);
  }
  std::ranges::sort(commands);
  return commands;
}

// Takes its expectations from the command table, so a command or option added there is checked
// without a change here.
TEST(ExplorerCompletionTest, OffersEveryCommandAndEachCommandsEveryOption) {
  TemporaryDirectory directory;
  std::vector<std::string> commands;
  for (const Command* command : command_table()) {
    commands.emplace_back(command->name);
    const std::string_view name = command->name;
    // Even a fully typed name may begin another command's name, so the expected list comes from
    // the prefix search and not from this name alone.
    EXPECT_EQ(completions({"brackenmoor-dat", std::string(name)}, directory.path()),
              commands_beginning(name));
    // After "help" the same names are expected; one letter is typed, such as "l" for ls.
    EXPECT_EQ(
        completions({"brackenmoor-dat", "help", std::string(name.substr(0, 1))}, directory.path()),
        commands_beginning(name.substr(0, 1)));
    std::vector<std::string> options{"-h", "--help"};
    for (const OptionDefinition* option : command->options) {
      options.push_back(fmt::format("--{}", option->long_name));
      // Each character of short_names is a separate one-letter option.
      for (const char letter : option->short_names) options.push_back(fmt::format("-{}", letter));
    }
    // Byte order puts "-" before letters, so "--help" comes ahead of "-h" in the expected list.
    std::ranges::sort(options);
    // "a.dat" fills the archive's place, and the lone "-" matches long and short options alike.
    EXPECT_EQ(completions({"brackenmoor-dat", std::string(command->name), "a.dat", "-"},
                          directory.path()),
              options)
        << command->name;
  }
  const auto offered = completions({"brackenmoor-dat", ""}, directory.path());
  for (const std::string& command : commands) {
    // Tests membership only, so other words may be offered too. The binary search relies on the
    // offered words being sorted.
    EXPECT_TRUE(std::ranges::binary_search(offered, command)) << command;
  }
}

}  // namespace
}  // namespace brackenmoor_dat::explorer
