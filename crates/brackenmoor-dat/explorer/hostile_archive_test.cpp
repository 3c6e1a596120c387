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
#include <brackenmoor_dat/testing/program_runner.hpp>
#include <brackenmoor_dat/testing/temporary_directory.hpp>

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
    const auto result = run_explorer_with_free_space(arguments, test_case.free_bytes,
                                                     {.time_limit = std::chrono::seconds(20)});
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
  const auto fitting = run_explorer_with_free_space(
      {"extract", bomb_archive().string(), "0x0B000000", "0x0B000001", "-o", scratch.path()},
      2 * BOMB_PLAIN_SIZE);
  EXPECT_EQ(fitting.exit_status, 0) << fitting.standard_error;
  EXPECT_EQ(file_bytes(scratch / "0x0B000001.bin"),
            std::vector<std::uint8_t>(BOMB_PLAIN_SIZE, 'b'));
}

// A few stored bytes declaring 4 GiB - 1 beside sound files: the free-space
// check counts only what the stream can give, so the sound files are written
// into a small file system and the damaged one alone is reported.
TEST(ExtractionBombTest, DeclaredSizeCountsOnlyWhatItsStreamCanGive) {
  TemporaryDirectory output;
  const auto result = run_explorer_with_free_space(
      {"extract", archive_with_declared_size_bomb().string(), "--all", "-o", output.path()},
      std::uint64_t{64} << 20);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.standard_error,
            fmt::format("brackenmoor-dat: reading file 0x{:08X}: Failed to recover compressed "
                        "file {:08X}: its stream declares 4294967295 bytes but produced 1\n",
                        DECLARED_BOMB_ID, DECLARED_BOMB_ID));
  EXPECT_EQ(result.standard_output,
            fmt::format("extracted {} files ({} bytes), 1 failed\n", DECLARED_BOMB_SOUND_COUNT,
                        DECLARED_BOMB_SOUND_COUNT * DECLARED_BOMB_SOUND_SIZE));
  EXPECT_EQ(names_in(output.path()), DECLARED_BOMB_SOUND_COUNT);
  EXPECT_EQ(file_bytes(output / file_name(DECLARED_BOMB_FIRST_SOUND_ID + 7)),
            std::vector<std::uint8_t>(DECLARED_BOMB_SOUND_SIZE, 7));
}

// Extract when the system refuses what it needs: threads (a stack limit too
// large for any thread's stack to be mapped: the files are written on the main
// thread) and file size (SIGXFSZ is ignored, so each file too large fails
// alone with EFBIG, instead of the process dying without a word).
TEST(ExtractUnderResourceLimitsTest, CarriesOnOrSaysWhichFileFailed) {
  const SampleArchive& sample = sample_archive();
  std::vector<std::string> too_large;
  for (const auto& [id, contents] : sample.files) {
    if (contents.size() > 2000) too_large.push_back(file_name(id));
  }
  ASSERT_FALSE(too_large.empty());
  struct Case {
    const char* limit;
    int exit_status;
    // The names that must not be written; the others must be, whole.
    std::vector<std::string> not_written;
    bool runs_under_thread_sanitizer;
  };
  const Case cases[] = {
      {THREAD_REFUSING_STACK_LIMIT.data(), 0, {}, false},
      {"--fsize=2000", 1, too_large, true},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.limit);
    if (UNDER_THREAD_SANITIZER && !test_case.runs_under_thread_sanitizer) continue;
    TemporaryDirectory output;
    const auto run = run_explorer_limited(
        test_case.limit, {"extract", sample.path.string(), "--all", "-o", output.path()});
    EXPECT_EQ(run.exit_status, test_case.exit_status) << run.standard_error;
    std::string expected_errors;
    for (const std::string& name : test_case.not_written) {
      expected_errors +=
          fmt::format("brackenmoor-dat: writing {}: File too large\n", (output / name).string());
    }
    EXPECT_EQ(run.standard_error, expected_errors);
    for (const auto& [id, contents] : sample.files) {
      const bool refused = std::ranges::count(test_case.not_written, file_name(id)) != 0;
      EXPECT_EQ(fs::exists(output / file_name(id)), !refused) << file_name(id);
      if (!refused) {
        EXPECT_EQ(file_bytes(output / file_name(id)), contents) << file_name(id);
      }
    }
  }
}

// Memory runs out while a command works: one line says so and what was being
// done, never the name of an exception. (A sanitizer's runtime cannot start
// within such a limit.)
TEST(ExtractUnderResourceLimitsTest, OutOfMemorySaysWhatWasBeingDone) {
  if (UNDER_ADDRESS_OR_THREAD_SANITIZER) {
    GTEST_SKIP() << "a sanitizer's runtime needs more address space than the limit leaves";
  }
  TemporaryDirectory output;
  // Less than the file's plain size, more than the program needs to start.
  const auto run = run_explorer_limited(
      fmt::format("--as={}", HUGE_COMPRESSED_PLAIN_SIZE / 2),
      {"extract", archive_with_huge_compressed_file().string(), "--all", "-o", output.path()});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(std::ranges::count(run.standard_error, '\n'), 1) << run.standard_error;
  EXPECT_TRUE(run.standard_error.find("out of memory") != std::string::npos ||
              run.standard_error.find("could not allocate memory") != std::string::npos)
      << run.standard_error;
  EXPECT_TRUE(fs::is_empty(output.path()));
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
