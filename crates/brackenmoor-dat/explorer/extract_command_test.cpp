// `extract`: every file lands in the directory (the current one by default)
// with the right bytes, named by its id, flat or in type folders; nothing is
// written through links or outside the directory; damaged and missing files
// are reported while the rest go on.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <brackenmoor_dat/testing/archive_image.hpp>
#include <brackenmoor_dat/testing/temporary_directory.hpp>

#include "test_archives.hpp"

namespace brackenmoor_dat::explorer::testing {
namespace {

namespace fs = std::filesystem;
using brackenmoor_dat::testing::TemporaryDirectory;
using brackenmoor_dat::testing::write_file;

// The name is spelled out here with its zero padding and upper-case digits, so id 0x0E000003 must
// appear as 0x0E000003.bin, neither shortened nor in lower case.
std::string file_name(std::uint32_t id) { return fmt::format("0x{:08X}.bin", id); }

// Counts direct entries only, hidden ones included, without descending into folders; a temporary
// file left behind therefore adds to the count. A missing directory throws.
std::size_t entries_in(const fs::path& directory) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(directory), fs::directory_iterator()));
}

TEST(ExtractCommandTest, AllWritesEveryFileWithItsBytesIntoANewDirectory) {
  const SampleArchive& sample = sample_archive();
  TemporaryDirectory scratch;
  // Two levels are missing here, so the extraction has to create the parent as well as the
  // directory itself.
  const fs::path output = scratch / "new/nested";
  const auto result = run_explorer({"extract", sample.path.string(), "--all", "-o", output});
  ASSERT_EQ(result.exit_status, 0) << result.standard_error;
  EXPECT_EQ(result.standard_error, "");
  std::size_t total_bytes = 0;
  for (const auto& [id, contents] : sample.files) {
    EXPECT_EQ(file_bytes(output / file_name(id)), contents) << file_name(id);
    total_bytes += contents.size();
  }
  // The loop above shows that no file is missing; the count shows that nothing else is there, such
  // as a leftover partial file.
  EXPECT_EQ(entries_in(output), sample.files.size());
  EXPECT_EQ(result.standard_output, fmt::format("extracted {} files ({} bytes), 0 failed\n",
                                                sample.files.size(), total_bytes));
}

TEST(ExtractCommandTest, GivenIdsWritesThoseOnceEach) {
  const SampleArchive& sample = sample_archive();
  TemporaryDirectory output;
  // 16777217 is 0x01000001 in decimal, so the three arguments name two files, and the repeated one
  // must be written and counted once.
  const auto result = run_explorer({"extract", sample.path.string(), "0x30000000", "16777217",
                                    "0x01000001", "--output", output.path()});
  ASSERT_EQ(result.exit_status, 0) << result.standard_error;
  EXPECT_EQ(entries_in(output.path()), 2U);
  EXPECT_EQ(file_bytes(output / "0x30000000.bin"), sample.files.at(0x30000000));
  EXPECT_EQ(file_bytes(output / "0x01000001.bin"), sample.files.at(0x01000001));
  const std::size_t bytes = sample.files.at(0x30000000).size() + sample.files.at(0x01000001).size();
  EXPECT_EQ(result.standard_output, fmt::format("extracted 2 files ({} bytes), 0 failed\n", bytes));
}

TEST(ExtractCommandTest, TheTypeLayoutPutsEachFileInTheFolderOfItsTypeByte) {
  const SampleArchive& sample = sample_archive();
  TemporaryDirectory scratch;
  const auto result = run_explorer(
      {"extract", sample.path.string(), "--all", "-C", scratch / "out", "--layout", "type"});
  ASSERT_EQ(result.exit_status, 0) << result.standard_error;
  std::set<std::string> folders;
  for (const auto& [id, contents] : sample.files) {
    // The shift leaves the top byte of the 32-bit id: 0x30000001 >> 24 is 0x30, giving the folder
    // "0x30".
    const std::string folder = fmt::format("0x{:02X}", id >> 24);
    folders.insert(folder);
    EXPECT_EQ(file_bytes(scratch / "out" / folder / file_name(id)), contents) << file_name(id);
  }
  // Comparing the whole set of top-level names catches a folder that no file calls for, and the
  // check in the loop catches a file left outside the folders.
  std::set<std::string> made;
  for (const auto& entry : fs::directory_iterator(scratch / "out")) {
    EXPECT_TRUE(entry.is_directory()) << entry.path();
    made.insert(entry.path().filename().string());
  }
  EXPECT_EQ(made, folders);
  EXPECT_TRUE(fs::exists(scratch / "out/0x30/0x30000000.bin"));

  // The flat layout, named or not, puts every file directly in the directory.
  for (const char* layout : {"flat", ""}) {
    // A fresh directory for each pass keeps the count below to the files of that pass alone.
    TemporaryDirectory flat;
    std::vector<std::string> arguments{"extract", sample.path.string(), "0x30*", "-d", flat.path()};
    // The empty string stands for the pass that leaves the option out, so the default is held to
    // the same result as the named flat layout.
    if (*layout != '\0') arguments.insert(arguments.end(), {"--layout", layout});
    ASSERT_EQ(run_explorer(arguments).exit_status, 0);
    EXPECT_EQ(entries_in(flat.path()), 2U);
    EXPECT_EQ(file_bytes(flat / "0x30000001.bin"), sample.files.at(0x30000001));
  }
}

TEST(ExtractCommandTest, WithoutADirectoryTheFilesGoToTheCurrentOne) {
  TemporaryDirectory scratch;
  // The working directory belongs to a process, so a shell changes its own and then becomes the
  // program through exec, which makes the exit status the program's. The argument "sh" fills $0,
  // leaving $1 for the directory, $2 for the program and $3 for the archive. Both of those paths
  // are resolved after the cd, so they have to be absolute.
  const auto result = brackenmoor_dat::testing::run_program(
      "/bin/sh",
      std::vector<std::string>{"-c", "cd \"$1\" && exec \"$2\" extract \"$3\" 0x01000001", "sh",
                               scratch.path().string(), BRACKENMOOR_DAT_PROGRAM,
                               sample_archive().path.string()});
  ASSERT_TRUE(result);
  ASSERT_EQ(result->exit_status, 0) << result->standard_error;
  EXPECT_EQ(result->standard_output, "extracted 1 files (15 bytes), 0 failed\n");
  EXPECT_EQ(file_bytes(scratch / "0x01000001.bin"), bytes_of("hello, archive\n"));
  EXPECT_EQ(entries_in(scratch.path()), 1U);
}

TEST(ExtractCommandTest, ReplacesTheContentsOfAnEarlierExtraction) {
  TemporaryDirectory output;
  // The earlier file is longer than the 15 bytes that replace it, so writing over it without
  // cutting it short would leave a tail of 'z' and fail the comparison.
  ASSERT_TRUE(write_file(output / "0x01000001.bin", std::vector<std::uint8_t>(500, 'z')));
  const auto result =
      run_explorer({"extract", sample_archive().path.string(), "0x01000001", "-o", output.path()});
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  EXPECT_EQ(file_bytes(output / "0x01000001.bin"), bytes_of("hello, archive\n"));
}

// What a test plants under a file's name before extracting into the directory.
enum class Planted { SymbolicLink, HardLink };

class PlantedLinkTest : public ::testing::TestWithParam<Planted> {};

// Each planted name leads to the same file outside the output directory. The refusal must cost
// only that one file: the second id is still extracted, while the exit status becomes 1.
TEST_P(PlantedLinkTest, IsNotWrittenThroughAndTheOtherFilesStillLand) {
  TemporaryDirectory scratch;
  const fs::path outside = scratch / "outside.txt";
  const fs::path output = scratch / "out";
  fs::create_directory(output);
  ASSERT_TRUE(write_file(outside, bytes_of("precious")));
  if (GetParam() == Planted::SymbolicLink) {
    fs::create_symlink(outside, output / "0x01000001.bin");
  } else {
    fs::create_hard_link(outside, output / "0x01000001.bin");
  }

  const auto result = run_explorer(
      {"extract", sample_archive().path.string(), "0x01000001", "0x0E000003", "-o", output});
  EXPECT_EQ(result.exit_status, 1);
  // A hard link shares its contents with the outside file, so truncating or writing through either
  // kind of link would show up here.
  EXPECT_EQ(file_bytes(outside), bytes_of("precious"));
  // The symbolic link must still be a link afterwards, not replaced by a regular file.
  EXPECT_EQ(fs::is_symlink(output / "0x01000001.bin"), GetParam() == Planted::SymbolicLink);
  EXPECT_EQ(file_bytes(output / "0x0E000003.bin"), sample_archive().files.at(0x0E000003));
  const std::string reason = GetParam() == Planted::SymbolicLink
                                 ? "refusing to follow a symbolic link"
                                 : "refusing to write through a file with other hard links";
  // The whole of standard error is compared, so the refusal has to be a single line, with the path
  // and the reason that fits the kind of link.
  EXPECT_EQ(result.standard_error, fmt::format("brackenmoor-dat: writing {}: {}\n",
                                               (output / "0x01000001.bin").string(), reason));
  EXPECT_EQ(result.standard_output, "extracted 1 files (700 bytes), 1 failed\n");
}

INSTANTIATE_TEST_SUITE_P(Links, PlantedLinkTest,
                         ::testing::Values(Planted::SymbolicLink, Planted::HardLink));

// The failure arises while reading, so the message names the id rather than an output path.
// Nothing may exist under the broken file's name, not even the part that could be decoded, and the
// summary's byte count covers the sound file alone.
TEST(ExtractCommandTest, ADamagedFileIsReportedAndTheRestAreExtracted) {
  TemporaryDirectory output;
  const auto result =
      run_explorer({"extract", archive_with_broken_file().string(), "--all", "-o", output.path()});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.standard_error,
            "brackenmoor-dat: reading file 0x01000002: IO error: failed to fill whole buffer\n");
  EXPECT_EQ(file_bytes(output / file_name(DAMAGED_SOUND_ID)), bytes_of(DAMAGED_SOUND_CONTENTS));
  EXPECT_FALSE(fs::exists(output / file_name(DAMAGED_BROKEN_ID)));
  EXPECT_EQ(result.standard_output,
            fmt::format("extracted 1 files ({} bytes), 1 failed\n", DAMAGED_SOUND_CONTENTS.size()));
}

// An unknown id does not stop the run beforehand: the free space check counts nothing for it, and
// its read then fails and is counted like any other failure.
TEST(ExtractCommandTest, AnIdNotInTheArchiveIsReportedAndTheRestAreExtracted) {
  TemporaryDirectory output;
  const auto result = run_explorer(
      {"extract", sample_archive().path.string(), "0x7FFFFFFF", "0x01000001", "-o", output.path()});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.standard_error,
            "brackenmoor-dat: reading file 0x7FFFFFFF: File ID 7FFFFFFF not found in provider\n");
  EXPECT_EQ(result.standard_output, "extracted 1 files (15 bytes), 1 failed\n");
}

TEST(ExtractCommandTest, AnOutputPathThatIsAFileIsOneLineAndStatusOne) {
  TemporaryDirectory scratch;
  ASSERT_TRUE(write_file(scratch / "plain-file", bytes_of("x")));
  const auto result = run_explorer(
      {"extract", sample_archive().path.string(), "--all", "-o", scratch / "plain-file"});
  EXPECT_EQ(result.exit_status, 1);
  // Only the start of the line is compared, because the rest is the reason given for the failed
  // open. The word "creating" shows that the run got past the free space check and stopped at
  // opening the directory.
  EXPECT_TRUE(result.standard_error.starts_with("brackenmoor-dat: creating " +
                                                (scratch / "plain-file").string() + ": "))
      << result.standard_error;
  EXPECT_EQ(std::ranges::count(result.standard_error, '\n'), 1);
  // The run ends before the summary is printed, so standard output stays empty.
  EXPECT_EQ(result.standard_output, "");
}

TEST(ExtractCommandTest, ShowsAProgressBarOnATerminalOnlyWithAll) {
  const std::string archive = sample_archive().path.string();
  const std::size_t count = sample_archive().files.size();
  const RunOptions error_on_terminal{.err_on_terminal = true};
  TemporaryDirectory output;

  const auto all =
      run_explorer({"extract", archive, "--all", "-o", output.path()}, error_on_terminal);
  EXPECT_EQ(all.exit_status, 0);
  // The argument {0} is used twice, so with 5 files the text sought is "] 100% 5/5 files": the bar
  // must reach its full count.
  EXPECT_NE(all.standard_error.find(fmt::format("] 100% {0}/{0} files", count)), std::string::npos)
      << all.standard_error;
  // The carriage return goes back to the start of the line and the escape sequence erases from
  // there to its end; nothing may follow them.
  EXPECT_TRUE(all.standard_error.ends_with("\r\033[K")) << "the bar is cleared at the end";

  // Standard error is still a terminal here, so the missing --all is what keeps the bar away.
  const auto some =
      run_explorer({"extract", archive, "0x01000001", "-o", output.path()}, error_on_terminal);
  EXPECT_EQ(some.exit_status, 0);
  EXPECT_EQ(some.standard_error, "");

  // This is the reverse case, --all without the terminal option. It writes into the directory
  // already filled above, which works because existing files are replaced.
  const auto redirected = run_explorer({"extract", archive, "--all", "-o", output.path()});
  EXPECT_EQ(redirected.standard_error, "");
}

}  // namespace
}  // namespace brackenmoor_dat::explorer::testing
