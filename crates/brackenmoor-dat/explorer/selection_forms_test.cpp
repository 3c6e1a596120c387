// Every command that selects files, run on the sample archive with each form
// of selection: globs, ranges, types, a list file, standard input, a mix, and
// a selection that matches nothing. Each must work on exactly the selected
// files, in id order.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <brackenmoor_dat/testing/temporary_directory.hpp>

#include "test_archives.hpp"

namespace brackenmoor_dat::explorer::testing {
namespace {

namespace fs = std::filesystem;
using brackenmoor_dat::testing::TemporaryDirectory;

// Stands for the path of the list file in a form's arguments.
constexpr std::string_view LIST_FILE = "{list}";

// Pairs a selection as the command line spells it with a predicate that states the same choice in
// plain arithmetic. The expected files thus come from the predicate and the sample, not from the
// parser under test.
struct Form {
  const char* name;
  std::vector<std::string> arguments;
  // Which of the sample's ids the form selects; none: it selects nothing.
  std::function<bool(std::uint32_t)> selects;
  // Written to the list file and to standard input.
  std::string list = {};
};

// The lists are out of id order, with a blank line and a CRLF ending in the first, so a command
// that kept the order of the list would fail. The mix names 0x0E000003 twice, outright and through
// 0x0E*, so a command that handled a file once per matching form would fail too.
const Form FORMS[] = {
    {"glob", {"0x0100*"}, [](std::uint32_t id) { return id >> 16 == 0x0100; }},
    {"glob_of_one_digit", {"0x3000000?"}, [](std::uint32_t id) { return id >> 4 == 0x3000000; }},
    {"range",
     {"0x01000002-0x0E000003"},
     [](std::uint32_t id) { return id >= 0x01000002 && id <= 0x0E000003; }},
    {"types",
     {"--type", "0x30", "-t", "1"},
     [](std::uint32_t id) { return id >> 24 == 0x30 || id >> 24 == 0x01; }},
    {"list_file",
     {"-T", std::string(LIST_FILE)},
     [](std::uint32_t id) { return id == 0xFFFFFFFF || id == 0 || id == 0x0E000003; },
     "0xFFFFFFFF\n0\n\n0x0E000003\r\n"},
    {"standard_input",
     {"--ids-from", "-"},
     [](std::uint32_t id) { return id == 0x06000010 || id == 0x30000001; },
     "0x30000001\n0x06000010\n"},
    {"mix",
     {"0x00000000", "0x0E*", "--type=0x06", "0xFFFFFF00-0xFFFFFFFF", "0x0E000003"},
     [](std::uint32_t id) {
       // No upper bound is needed: the range ends at 0xFFFFFFFF, the largest value that 32 bits
       // hold.
       return id == 0 || id >> 24 == 0x0E || id >> 24 == 0x06 || id >= 0xFFFFFF00;
     }},
    {"nothing_matched", {"0x7777*", "--type", "0x77"}, nullptr},
};

enum class CommandName { Ls, Cat, Extract, Verify };

std::string command_word(CommandName command) {
  switch (command) {
    case CommandName::Ls: return "ls";
    case CommandName::Cat: return "cat";
    case CommandName::Extract: return "extract";
    case CommandName::Verify: return "verify";
  }
  // Not reached for the four commands; it gives the function a value on the path after the switch.
  return {};
}

// A final newline adds no empty line: "a\nb\n" gives two lines, and empty text gives none.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The second parameter is an index into FORMS, which the name generator below turns back into the
// form's name.
class SelectionFormsTest : public ::testing::TestWithParam<std::tuple<CommandName, std::size_t>> {};

TEST_P(SelectionFormsTest, TheCommandWorksOnExactlyTheSelectedFilesInIdOrder) {
  const auto [command, form_index] = GetParam();
  const Form& form = FORMS[form_index];
  const SampleArchive& sample = sample_archive();
  TemporaryDirectory scratch;
  const fs::path list = scratch / "ids.txt";
  // The temporary stream closes at the end of the statement, so the list is complete on disk
  // before the program starts. Binary mode keeps the carriage return as written.
  std::ofstream(list, std::ios::binary) << form.list;
  const fs::path output = scratch / "out";

  std::vector<std::string> arguments{command_word(command), sample.path.string()};
  for (const std::string& argument : form.arguments) {
    // The list's path is known only at run time, so the placeholder is replaced here.
    arguments.push_back(argument == LIST_FILE ? list.string() : argument);
  }
  if (command == CommandName::Ls) arguments.emplace_back("-1");
  // The output directory does not exist yet. The program has to create it, and must not do so when
  // nothing is selected.
  if (command == CommandName::Extract) arguments.insert(arguments.end(), {"-C", output.string()});
  if (command == CommandName::Verify) arguments.emplace_back("--json");
  // Standard input is the list for every form. Only the form with "--ids-from -" asks for it;
  // forms without a list have an empty file there.
  const auto result = run_explorer(arguments, {.in_file = list});

  // A form built with nullptr has an empty function, which tests as false and marks the case where
  // the command must fail with no output.
  if (!form.selects) {
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.standard_output, "");
    EXPECT_EQ(result.standard_error,
              fmt::format("brackenmoor-dat: selecting files of {}: nothing matches 0x7777* "
                          "--type 0x77\n",
                          sample.path.string()));
    EXPECT_FALSE(fs::exists(output));
    return;
  }
  ASSERT_EQ(result.exit_status, 0) << result.standard_error;
  EXPECT_EQ(result.standard_error, "");
  std::vector<std::uint32_t> selected;
  std::string selected_bytes;
  // The expected order is the order of this walk, so it relies on the sample's files being held by
  // ascending id.
  for (const auto& [id, contents] : sample.files) {
    if (!form.selects(id)) continue;
    selected.push_back(id);
    selected_bytes.append(contents.begin(), contents.end());
  }
  // Guards the table itself: a predicate that picks no sample file would leave nothing to compare.
  ASSERT_FALSE(selected.empty());

  switch (command) {
    case CommandName::Ls: {
      std::vector<std::string> expected;
      for (const std::uint32_t id : selected) expected.push_back(fmt::format("0x{:08X}", id));
      EXPECT_EQ(lines_of(result.standard_output), expected);
      break;
    }
    // The contents are joined with nothing between them, so a separator or a wrong order shows as
    // a difference.
    case CommandName::Cat: EXPECT_EQ(result.standard_output, selected_bytes); break;
    case CommandName::Extract: {
      std::vector<std::uint32_t> written;
      for (const auto& file : fs::directory_iterator(output)) {
        // A stem such as 0x0E000003 loses its first two characters, and the rest is read as hex.
        written.push_back(static_cast<std::uint32_t>(
            std::stoul(file.path().stem().string().substr(2), nullptr, 16)));
        // For an id that the sample lacks, at() throws and so fails the test.
        EXPECT_EQ(file_bytes(file.path()), sample.files.at(written.back())) << file.path();
      }
      // A directory is listed in no particular order, so the ids are sorted before the comparison.
      std::ranges::sort(written);
      EXPECT_EQ(written, selected);
      break;
    }
    case CommandName::Verify:
      // Only the number of files is compared here, not which files they were.
      EXPECT_EQ(nlohmann::json::parse(result.standard_output).at("files_checked"), selected.size());
      break;
  }
}

// Four commands by eight forms give 32 tests, with names such as ls_glob.
INSTANTIATE_TEST_SUITE_P(EveryCommandAndForm, SelectionFormsTest,
                         ::testing::Combine(::testing::Values(CommandName::Ls, CommandName::Cat,
                                                              CommandName::Extract,
                                                              CommandName::Verify),
                                            ::testing::Range(std::size_t{0}, std::size(FORMS))),
                         [](const auto& info) {
                           return command_word(std::get<0>(info.param)) + "_" +
                                  FORMS[std::get<1>(info.param)].name;
                         });

}  // namespace
}  // namespace brackenmoor_dat::explorer::testing
