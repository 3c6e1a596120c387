/*
 * Checks OutputDirectory against a real file system: which names it accepts, what it refuses to
 * replace, and what is left after an interrupted write. Both suites are parameterized over the
 * three TemporaryFiles modes, because each mode reaches the final name by a different path yet
 * must give the same results. Cases that plant something under a name or next to it check
 * afterwards that neither the planted object nor its target has changed.
 */
#include "output_directory.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <brackenmoor_dat/testing/archive_image.hpp>
#include <brackenmoor_dat/testing/temporary_directory.hpp>

#include "test_archives.hpp"

namespace brackenmoor_dat::explorer {
namespace {

namespace fs = std::filesystem;
using brackenmoor_dat::testing::TemporaryDirectory;
using brackenmoor_dat::testing::write_file;
using testing::file_bytes;

// Both are three bytes long, so only a comparison of the bytes, not of the sizes, shows which one
// a file holds.
const std::vector<std::uint8_t> CONTENTS{'n', 'e', 'w'};
const std::vector<std::uint8_t> PRECIOUS{'o', 'l', 'd'};

// Every case holds whether files are written unnamed first or under a temporary name.
class OutputDirectoryTest : public ::testing::TestWithParam<TemporaryFiles> {
 protected:
  static std::expected<OutputDirectory, std::string> open(const fs::path& path) {
    return OutputDirectory::open(path, GetParam());
  }
};

TEST_P(OutputDirectoryTest, CreatesMissingDirectoriesAndWritesFiles) {
  TemporaryDirectory scratch;
  auto directory = open(scratch / "a/b/c");
  ASSERT_TRUE(directory) << directory.error();
  ASSERT_TRUE(directory->write_file("file.bin", CONTENTS));
  EXPECT_EQ(file_bytes(scratch / "a/b/c/file.bin"), CONTENTS);
  // Replaces the three bytes with nothing. The write loop never runs for empty contents, yet the
  // new empty file must still take the name.
  ASSERT_TRUE(directory->write_file("file.bin", std::vector<std::uint8_t>{}));
  EXPECT_EQ(fs::file_size(scratch / "a/b/c/file.bin"), 0U);
}

TEST_P(OutputDirectoryTest, RefusesNamesThatAreNotOnePlainComponent) {
  TemporaryDirectory scratch;
  auto directory = open(scratch.path());
  ASSERT_TRUE(directory);
  // Names are split at the first slash. "/tmp/file.bin" therefore asks for a folder with an empty
  // name and is refused there, while "sub/" creates the folder sub and is refused for the empty
  // file name that remains.
  for (const char* name :
       {"", ".", "..", "../escape.bin", "/tmp/file.bin", "sub/", "sub/..", "./../escape.bin"}) {
    EXPECT_FALSE(directory->write_file(name, CONTENTS)) << name;
  }
  EXPECT_FALSE(fs::exists(scratch.path().parent_path() / "escape.bin"));
}

// A file of a layout's folder lands in that folder, made when missing; a
// folder name that holds a link or a file is refused and left alone.
TEST_P(OutputDirectoryTest, WritesIntoAFolderButNeverThroughALinkOrAFile) {
  TemporaryDirectory scratch;
  auto directory = open(scratch / "out");
  ASSERT_TRUE(directory) << directory.error();
  ASSERT_TRUE(directory->write_file("0x06/one.bin", CONTENTS));
  // The folder exists by now, so mkdirat reports EEXIST, which folder() accepts before opening it.
  ASSERT_TRUE(directory->write_file("0x06/two.bin", PRECIOUS));
  EXPECT_EQ(file_bytes(scratch / "out/0x06/one.bin"), CONTENTS);
  EXPECT_EQ(file_bytes(scratch / "out/0x06/two.bin"), PRECIOUS);

  fs::create_directory(scratch / "elsewhere");
  fs::create_directory_symlink(scratch / "elsewhere", scratch / "out/0x07");
  ASSERT_TRUE(write_file(scratch / "out/0x08", PRECIOUS));
  // mkdirat's EEXIST is passed over here too; it is the open with O_NOFOLLOW and O_DIRECTORY that
  // fails. The message is then chosen by looking at what holds the name.
  EXPECT_EQ(directory->write_file("0x07/file.bin", CONTENTS).error(),
            "refusing to follow a symbolic link");
  EXPECT_EQ(directory->write_file("0x08/file.bin", CONTENTS).error(),
            "refusing to write into something that is not a directory");
  EXPECT_TRUE(fs::is_empty(scratch / "elsewhere"));
  EXPECT_EQ(file_bytes(scratch / "out/0x08"), PRECIOUS);
}

// A write stopped part way, or failing, leaves no temporary file and leaves
// what was under the name as it was; only a whole write replaces it.
TEST_P(OutputDirectoryTest, AFileAppearsUnderItsNameOnlyWhenWhole) {
  TemporaryDirectory scratch;
  auto directory = open(scratch.path());
  ASSERT_TRUE(directory);
  ASSERT_TRUE(write_file(scratch / "file.bin", PRECIOUS));
  // Five times the 1 << 20 bytes that one write call is given at most, so a stop can fall between
  // chunks.
  const std::vector<std::uint8_t> large(5 << 20, 'L');
  int asked = 0;
  // Says stop after the first chunk has been written.
  const auto stop_after_first_chunk = [&] { return ++asked > 1; };
  EXPECT_EQ(directory->write_file("file.bin", large, stop_after_first_chunk),
            std::unexpected(std::string("interrupted")));
  // The first question was answered no and one chunk was written; the second was answered yes,
  // before another write. A higher count would mean that writing went on after the stop.
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(file_bytes(scratch / "file.bin"), PRECIOUS);
  // Stops before the first byte, under a name that does not exist yet, so there is no old file to
  // keep and none may appear.
  EXPECT_EQ(directory->write_file("new.bin", large, [] { return true; }),
            std::unexpected(std::string("interrupted")));
  EXPECT_FALSE(fs::exists(scratch / "new.bin"));
  // Lists the whole directory instead of probing for one temporary name, so a leftover under any
  // name makes the comparison fail.
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(scratch.path())) {
    names.push_back(item.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"file.bin"}) << "no temporary file is left";

  ASSERT_TRUE(directory->write_file("file.bin", large, [] { return false; }));
  EXPECT_EQ(file_bytes(scratch / "file.bin"), large);
}

// A name already taken as a temporary name is skipped, never written through.
TEST_P(OutputDirectoryTest, APlantedTemporaryNameIsNotFollowed) {
  TemporaryDirectory scratch;
  const fs::path outside = scratch / "outside.bin";
  ASSERT_TRUE(write_file(outside, PRECIOUS));
  fs::create_directory(scratch / "out");
  // Must match the name that make_temporary_name builds for attempt 0, process id included.
  // Exclusive creation or linkat then fails with EEXIST, and attempt 1 is used instead. If the
  // format changes, this link is no longer in the way and the test proves nothing.
  fs::create_symlink(
      outside, scratch / fmt::format("out/.file.bin.{}-0{}", ::getpid(), TEMPORARY_FILE_ENDING));
  auto directory = open(scratch / "out");
  ASSERT_TRUE(directory);
  // Puts a regular file under the name, so that the next write has something to replace in the
  // unnamed modes as well, which otherwise link straight to a free name.
  ASSERT_TRUE(directory->write_file("file.bin", PRECIOUS));
  // Replacing the file goes through a temporary name.
  ASSERT_TRUE(directory->write_file("file.bin", CONTENTS));
  EXPECT_EQ(file_bytes(scratch / "out/file.bin"), CONTENTS);
  EXPECT_EQ(file_bytes(outside), PRECIOUS);
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputDirectoryTest,
                         ::testing::Values(TemporaryFiles::UnnamedWherePossible,
                                           TemporaryFiles::UnnamedLinkedThroughProc,
                                           TemporaryFiles::Named));

// What a test plants in the directory under the name about to be written.
enum class Planted { LinkToFile, DanglingLink, HardLink, NamedPipe, Directory };

// GoogleTest finds this overload through the argument's namespace and uses it to print parameters.
// The names are indexed by the enumerator's value, for example 3 for NamedPipe, so they must stay
// in the order of Planted.
void PrintTo(Planted planted, std::ostream* stream) {
  constexpr const char* names[] = {"LinkToFile", "DanglingLink", "HardLink", "NamedPipe",
                                   "Directory"};
  *stream << names[static_cast<int>(planted)];
}

// The two parameter types differ, which lets the test pick each one from the tuple by type.
class PlantedNameTest : public ::testing::TestWithParam<std::tuple<Planted, TemporaryFiles>> {};

TEST_P(PlantedNameTest, IsRefusedAndNothingOutsideChanges) {
  TemporaryDirectory scratch;
  const fs::path outside = scratch / "outside.bin";
  const fs::path inside = scratch / "out";
  fs::create_directory(inside);
  const fs::path planted = inside / "file.bin";
  const Planted what = std::get<Planted>(GetParam());
  switch (what) {
    case Planted::LinkToFile:
      ASSERT_TRUE(write_file(outside, PRECIOUS));
      fs::create_symlink(outside, planted);
      break;
    // The target is deliberately not created: a write that followed the link would bring it into
    // being, which the check at the end would notice.
    case Planted::DanglingLink: fs::create_symlink(outside, planted); break;
    case Planted::HardLink:
      ASSERT_TRUE(write_file(outside, PRECIOUS));
      // Gives the file a link count of 2, and anything above 1 is refused.
      fs::create_hard_link(outside, planted);
      break;
    // The pipe is only examined by fstatat and not opened, so the test does not hang waiting for a
    // reader.
    case Planted::NamedPipe: ASSERT_EQ(mkfifo(planted.c_str(), 0600), 0); break;
    case Planted::Directory: fs::create_directory(planted); break;
  }
  auto directory = OutputDirectory::open(inside, std::get<TemporaryFiles>(GetParam()));
  ASSERT_TRUE(directory);
  const auto written = directory->write_file("file.bin", CONTENTS);
  EXPECT_FALSE(written);
  if (what == Planted::LinkToFile || what == Planted::HardLink) {
    EXPECT_EQ(file_bytes(outside), PRECIOUS);
  } else {
    EXPECT_FALSE(fs::exists(outside));
  }
  // symlink_status looks at the link itself. Following it would report the dangling link as
  // missing although it is still there.
  EXPECT_TRUE(fs::exists(fs::symlink_status(planted))) << "the planted object stays";
}

// Five planted objects times three modes gives 15 cases.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlantedNameTest,
    ::testing::Combine(::testing::Values(Planted::LinkToFile, Planted::DanglingLink,
                                         Planted::HardLink, Planted::NamedPipe, Planted::Directory),
                       ::testing::Values(TemporaryFiles::UnnamedWherePossible,
                                         TemporaryFiles::UnnamedLinkedThroughProc,
                                         TemporaryFiles::Named)));

}  // namespace
}  // namespace brackenmoor_dat::explorer
