// The explorer on archives made to hurt: a damaged compressed file is named
// and never passed off as the file; an extraction bomb is refused before
// anything is written; an interrupted extraction leaves no file cut short.
#include <sys/stat.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <brackenmoor_dat/brackenmoor_dat.hpp>
#include <brackenmoor_dat/testing/temporary_directory.hpp>

#include "free_space.hpp"
#include "output_directory.hpp"
#include "test_archives.hpp"

namespace brackenmoor_dat::explorer::testing {
namespace {

namespace fs = std::filesystem;
using brackenmoor_dat::testing::TemporaryDirectory;

std::string file_name(std::uint32_t id) { return fmt::format("0x{:08X}.bin", id); }

// The names in `directory` that end as temporary files do.
std::vector<std::string> temporary_files_in(const fs::path& directory) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& item : fs::directory_iterator(directory, error)) {
    const std::string name = item.path().filename().string();
    if (name.ends_with(TEMPORARY_FILE_ENDING)) names.push_back(name);
  }
  return names;
}

// Each name in `directory` with the identity (device and inode) of its file;
// a file replaced under its name gets a new one.
std::map<std::string, std::string> identities_in(const fs::path& directory) {
  std::map<std::string, std::string> identities;
  std::error_code error;
  for (const auto& item : fs::directory_iterator(directory, error)) {
    struct stat status{};
    if (::lstat(item.path().c_str(), &status) != 0) continue;
    identities[item.path().filename().string()] =
        fmt::format("{}:{}", status.st_dev, status.st_ino);
  }
  return identities;
}

// How many names `directory` holds (0 when it cannot be read).
std::size_t names_in(const fs::path& directory) {
  std::error_code error;
  const auto items = fs::directory_iterator(directory, error);
  return error ? 0 : static_cast<std::size_t>(std::distance(items, fs::directory_iterator()));
}

std::vector<std::string> every_name_in(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(directory)) {
    names.push_back(item.path().filename().string());
  }
  std::ranges::sort(names);
  return names;
}

// The plain size the damaged table's stream still produces.
std::size_t damaged_table_produced_size() {
  const auto database = DatDatabase::open(archive_with_damaged_table());
  if (!database) throw std::runtime_error(database.error().message());
  const auto table = database->get_file(file_type::COMBAT_MANEUVER_TABLE_ID);
  if (!table) throw std::runtime_error(table.error().message());
  return table->size();
}

// Every subcommand that reads the damaged table fails, names its id and the
// sizes, and writes no part of it anywhere.
TEST(DamagedCompressedFileTest, EveryReaderNamesItAndFails) {
  const std::size_t produced = damaged_table_produced_size();
  ASSERT_LT(produced, DAMAGED_TABLE_PLAIN_SIZE) << "the damage must cut the stream short";
  const std::string archive = archive_with_damaged_table().string();
  const std::string failure = fmt::format(
      "Failed to recover compressed file 30000000: its stream declares {} bytes but produced {}",
      DAMAGED_TABLE_PLAIN_SIZE, produced);
  const std::string error_line = "brackenmoor-dat: reading file 0x30000000: " + failure + "\n";
  TemporaryDirectory output;
  struct Case {
    std::vector<std::string> arguments;
    std::string standard_error;
    // A part of standard output, or all of it when `whole_output`.
    std::string standard_output;
    bool whole_output;
  };
  const Case cases[] = {
      {{"cat", archive, "0x30000000"}, error_line, "", true},
      {{"extract", archive, "--all", "-o", output.path()},
       error_line,
       fmt::format("extracted 1 files ({} bytes), 1 failed\n", DAMAGED_SOUND_CONTENTS.size()),
       true},
      {{"extract", archive, "0x30000000", "-o", output.path()},
       error_line,
       "extracted 0 files (0 bytes), 1 failed\n",
       true},
      {{"info", archive, "--exact"},
       error_line,
       "\nunreadable:   1 files, left out of the plain size\n",
       false},
      {{"verify", archive}, "", fmt::format("0x30000000: short stream ({})\n", failure), false},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(fmt::format("{}", fmt::join(test_case.arguments, " ")));
    const auto result = run_explorer(test_case.arguments);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.standard_error, test_case.standard_error);
    if (test_case.whole_output) {
      EXPECT_EQ(result.standard_output, test_case.standard_output);
    } else {
      EXPECT_NE(result.standard_output.find(test_case.standard_output), std::string::npos)
          << result.standard_output;
    }
  }
  EXPECT_EQ(every_name_in(output.path()), std::vector<std::string>{file_name(DAMAGED_SOUND_ID)});
}

// Thousands of entries share one compressed chain: the extraction would
// write far more than the archive holds. It is refused before anything is
// written, with both figures, when they exceed the free space.
TEST(ExtractionBombTest, IsRefusedWhenItExceedsTheFreeSpaceAndNothingIsWritten) {
  const std::uint64_t needed = std::uint64_t{BOMB_ENTRY_COUNT} * BOMB_PLAIN_SIZE;
  ASSERT_GT(needed, 100 * fs::file_size(bomb_archive()));
  TemporaryDirectory scratch;
  struct Case {
    const char* name;
    fs::path output;
    std::vector<std::string> ids;
    std::uint64_t free_bytes;
    // What is needed: every file, or the two given.
    std::uint64_t needed;
  };
  const Case cases[] = {
      {"a new directory", scratch / "new/nested", {"--all"}, 10'000'000, needed},
      {"an existing directory", scratch.path(), {"--all"}, needed - 1, needed},
      {"two files",
       scratch.path(),
       {"0x0B000000", "0x0B000001"},
       2 * BOMB_PLAIN_SIZE - 1,
       2 * BOMB_PLAIN_SIZE},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    std::vector<std::string> arguments{"extract", bomb_archive().string(), "-o", test_case.output};
    arguments.insert(arguments.end(), test_case.ids.begin(), test_case.ids.end());
    const auto result =
        run_explorer(arguments, {.environment = std::vector<std::string>{fmt::format(
                                     "{}={}", FREE_SPACE_VARIABLE, test_case.free_bytes)},
                                 .time_limit = std::chrono::seconds(20)});
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.standard_output, "");
    EXPECT_EQ(result.standard_error,
              fmt::format("brackenmoor-dat: extracting into {}: the files need {} bytes but only "
                          "{} bytes are free there; nothing was written\n",
                          test_case.output.string(), test_case.needed, test_case.free_bytes));
  }
  EXPECT_FALSE(fs::exists(scratch / "new"));
  EXPECT_TRUE(fs::is_empty(scratch.path()));

  // With just enough room, the two files are written.
  const auto fitting = run_explorer(
      {"extract", bomb_archive().string(), "0x0B000000", "0x0B000001", "-o", scratch.path()},
      {.environment = std::vector<std::string>{
           fmt::format("{}={}", FREE_SPACE_VARIABLE, 2 * BOMB_PLAIN_SIZE)}});
  EXPECT_EQ(fitting.exit_status, 0) << fitting.standard_error;
  EXPECT_EQ(file_bytes(scratch / "0x0B000001.bin"),
            std::vector<std::uint8_t>(BOMB_PLAIN_SIZE, 'b'));
}

// SIGINT or SIGTERM in the middle of writing a file: the file being written is
// removed, every file under its final name is whole, an earlier complete copy
// survives, and one line says what was finished.
TEST(InterruptedExtractTest, LeavesNoFileCutShortUnderItsName) {
  struct Case {
    const char* name;
    int signal;
    int exit_status;
    bool earlier_copy;
  };
  const Case cases[] = {
      {"SIGINT into a new directory", SIGINT, 130, false},
      {"SIGTERM over an earlier copy", SIGTERM, 143, true},
  };
  const std::string archive = archive_of_large_files().string();
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    TemporaryDirectory output;
    if (test_case.earlier_copy) {
      const auto whole = run_explorer({"extract", archive, "--all", "-o", output.path()});
      ASSERT_EQ(whole.exit_status, 0) << whole.standard_error;
    }
    // The signal comes once the extraction is under way: a file has been
    // written or replaced, and others are still to come.
    const std::map<std::string, std::string> before = identities_in(output.path());
    const auto result = run_explorer(
        {"extract", archive, "--all", "-o", output.path()},
        {.time_limit = std::chrono::seconds(60), .signal = test_case.signal, .when = [&] {
           return identities_in(output.path()) != before;
         }});
    ASSERT_TRUE(result.signalled) << "the extraction ended before a file was begun";
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, test_case.exit_status) << result.standard_error;
    EXPECT_EQ(result.standard_output, "");
    EXPECT_TRUE(result.standard_error.starts_with(
        fmt::format("brackenmoor-dat: extract: interrupted by {}: ",
                    test_case.signal == SIGINT ? "SIGINT" : "SIGTERM")))
        << result.standard_error;
    EXPECT_NE(result.standard_error.find(fmt::format(" of {} files extracted", LARGE_FILE_COUNT)),
              std::string::npos);
    EXPECT_TRUE(result.standard_error.ends_with(" failed; no file was left half written\n"))
        << result.standard_error;
    EXPECT_EQ(std::ranges::count(result.standard_error, '\n'), 1);
    EXPECT_EQ(temporary_files_in(output.path()), std::vector<std::string>{});
    std::size_t whole_files = 0;
    for (std::uint32_t index = 0; index < LARGE_FILE_COUNT; ++index) {
      const fs::path path = output / file_name(LARGE_FIRST_ID + index);
      if (!fs::exists(path)) continue;
      EXPECT_EQ(fs::file_size(path), LARGE_FILE_SIZE) << path;
      EXPECT_TRUE(file_bytes(path) == large_file_contents()) << path;
      ++whole_files;
    }
    if (test_case.earlier_copy) {
      EXPECT_EQ(whole_files, LARGE_FILE_COUNT);
    }
  }
}

// Files written into a new directory are unnamed until whole, so even a
// process killed outright leaves no temporary file behind.
TEST(InterruptedExtractTest, KilledOutrightLeavesNoTemporaryFileInANewDirectory) {
  const std::string archive = archive_of_large_files().string();
  TemporaryDirectory output;
  const auto result =
      run_explorer({"extract", archive, "--all", "-o", output.path()},
                   {.time_limit = std::chrono::seconds(60), .signal = SIGKILL, .when = [&] {
                      return names_in(output.path()) > 0;
                    }});
  ASSERT_TRUE(result.signalled) << "the extraction ended before a file was written";
  EXPECT_EQ(result.exit_status, 128 + SIGKILL);
  EXPECT_EQ(temporary_files_in(output.path()), std::vector<std::string>{});
  for (const std::string& name : every_name_in(output.path())) {
    EXPECT_TRUE(file_bytes(output / name) == large_file_contents()) << name;
  }
}

}  // namespace
}  // namespace brackenmoor_dat::explorer::testing
