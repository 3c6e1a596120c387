// `mount` end to end: the program mounts archives made by the archive
// builder and the sample generator, and the tests read them through the
// kernel as any program would. Where /dev/fuse cannot be opened or mounting
// is not permitted, the tests that mount are skipped and say why. Every mount
// is unmounted when its test ends, whatever the test did, and also when the
// test process dies.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <brackenmoor_dat/brackenmoor_dat.hpp>
#include <brackenmoor_dat/testing/archive_builder.hpp>
#include <brackenmoor_dat/testing/mount_process.hpp>
#include <brackenmoor_dat/testing/program_runner.hpp>
#include <brackenmoor_dat/testing/temporary_directory.hpp>
#include <sample_archive.hpp>

#include "file_layout.hpp"
#include "interruption.hpp"
#include "test_archives.hpp"

namespace brackenmoor_dat::explorer::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using brackenmoor_dat::testing::ArchiveBuilder;
using brackenmoor_dat::testing::is_mounted_on;
using brackenmoor_dat::testing::MountProcess;
using brackenmoor_dat::testing::run_program;
using brackenmoor_dat::testing::Storage;
using brackenmoor_dat::testing::TemporaryDirectory;
using brackenmoor_dat::testing::unmount_now;

// The longest the tests wait for an explorer run that might hang, and for the process of a
// background mount to end.
constexpr auto PATIENCE = MountProcess::PATIENCE;

// How many processes have `path` among their arguments.
std::size_t processes_naming(const fs::path& path) {
  // A process that ends between the listing and the opening of its cmdline leaves nothing to read
  // and is not counted. If /proc cannot be listed, the overload taking an error code gives an
  // empty walk instead of throwing, and the count is 0.
  std::size_t count = 0;
  std::error_code error;
  for (const auto& process : fs::directory_iterator("/proc", error)) {
    std::ifstream file(process.path() / "cmdline", std::ios::binary);
    std::string argument;
    // The kernel ends each argument in cmdline with a NUL byte, so reading up to '\0' gives one
    // whole argument at a time. An argument that merely contains the path does not match, and the
    // break below counts a process once even if it names the path twice.
    while (std::getline(file, argument, '\0')) {
      if (argument == path.string()) {
        ++count;
        break;
      }
    }
  }
  return count;
}

// The whole file as a string, byte for byte. A file that cannot be opened gives an empty string,
// so comparing the result with text that is not empty also shows that the file is there.
std::string text_of(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The program built beside the tests, mounting `archive`.
class Mount : public MountProcess {
 public:
  // With no options the mount is in the flat layout, which the tests that pass none rely on when
  // they put file_name(id) straight under the mountpoint.
  explicit Mount(const fs::path& archive, const std::vector<std::string>& options = {})
      : MountProcess(BRACKENMOOR_DAT_PROGRAM, archive, options) {}
};

// Why mounts cannot be made here, or nothing when they can: /dev/fuse cannot
// be opened, or a mount of a small archive is refused for want of permission.
const std::optional<std::string>& why_mounting_is_impossible() {
  // The lambda runs once per test process, on the first call, and its answer is kept, so the probe
  // mount is made at most once however many tests ask.
  static const std::optional<std::string> reason = []() -> std::optional<std::string> {
    const int device = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (device < 0) return fmt::format("/dev/fuse cannot be opened: {}", std::strerror(errno));
    ::close(device);
    const Mount probe(archive_with_broken_file());
    // The archive has a broken file in it, but the probe reads no file: that the mount comes up is
    // answer enough.
    if (probe.serving()) return std::nullopt;
    const std::string log = probe.log();
    for (const char* refusal : {"Operation not permitted", "Permission denied"}) {
      if (log.find(refusal) != std::string::npos) {
        return fmt::format("mounting is not permitted here: {}", log);
      }
    }
    // A probe that failed for some other reason is no ground for skipping. The tests then run and
    // fail at their own check of serving(), which shows the log.
    return std::nullopt;
  }();
  return reason;
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper
// function it would end the helper and let the test go on.
#define SKIP_WHERE_MOUNTING_IS_IMPOSSIBLE()                                            \
  if (const auto& impossible = why_mounting_is_impossible(); impossible.has_value()) { \
    GTEST_SKIP() << *impossible;                                                       \
  }

// Every file of `database` read through the mount in `layout`: the bytes
// get_file_checked gives and the size listed equal to their length.
void expect_every_file_as_get_file_checked(const Mount& mount, const DatDatabase& database,
                                           FileLayout layout) {
  // A failed ASSERT below returns from this helper only; the test that called it goes on with its
  // next line.
  std::size_t checked = 0;
  for (const auto& [id, entry] : database.entries()) {
    const fs::path path = mount / relative_path(id, layout);
    const auto expected = database.get_file_checked(id);
    ASSERT_TRUE(expected) << expected.error().message();
    struct stat status{};
    ASSERT_EQ(::stat(path.c_str(), &status), 0) << path << ": " << std::strerror(errno);
    EXPECT_EQ(static_cast<std::size_t>(status.st_size), expected->size()) << path;
    // The whole mode is compared, file type and permission bits together, so a write or execute
    // bit on a file fails the check too.
    EXPECT_EQ(status.st_mode, S_IFREG | 0444) << path;
    EXPECT_TRUE(file_bytes(path) == *expected) << path;
    ++checked;
  }
  EXPECT_EQ(checked, database.entries().size());
}

// The names in `folder`, and whether each is a folder.
std::map<std::string, bool> listing_of(const fs::path& folder) {
  // Keyed by name, so two listings compare equal whatever order the folder gives its entries in.
  // The iterator leaves out "." and "..".
  std::map<std::string, bool> names;
  for (const auto& item : fs::directory_iterator(folder)) {
    names[item.path().filename().string()] = item.is_directory();
  }
  return names;
}

TEST(MountTest, GeneratedSampleReadsAsGetFileCheckedInTheFlatLayout) {
  SKIP_WHERE_MOUNTING_IS_IMPOSSIBLE();
  const fs::path path = scratch_directory() / "generated-sample.dat";
  ASSERT_TRUE(tools::sample_archive_builder(tools::DEFAULT_SAMPLE_SEED).write_to(path));
  const auto database = DatDatabase::open(path);
  ASSERT_TRUE(database) << database.error().message();
  const Mount mount(path);
  ASSERT_TRUE(mount.serving()) << mount.log();
  expect_every_file_as_get_file_checked(mount, *database, FileLayout::Flat);
  // The check above asks for known names and would not notice one too many; comparing the number
  // of names listed does.
  EXPECT_EQ(listing_of(mount.path()).size(), database->entries().size());
}

TEST(MountTest, BuilderArchiveReadsAsGetFileCheckedInTheTypeLayout) {
  SKIP_WHERE_MOUNTING_IS_IMPOSSIBLE();
  const SampleArchive& sample = sample_archive();
  const auto database = DatDatabase::open(sample.path);
  ASSERT_TRUE(database) << database.error().message();
  const Mount mount(sample.path, {"--layout", "type"});
  ASSERT_TRUE(mount.serving()) << mount.log();
  expect_every_file_as_get_file_checked(mount, *database, FileLayout::Type);

  // One folder per type byte, each holding exactly the files of its type.
  std::map<std::string, bool> folders;
  std::map<std::string, std::set<std::string>> files;
  for (const auto& [id, contents] : sample.files) {
    // Several ids share a type and so set the same key again. The value true matches what
    // listing_of gives for a folder, so the comparison below also fails if a type's name is listed
    // as a plain file.
    folders[type_folder_name(id)] = true;
    files[type_folder_name(id)].insert(file_name(id));
  }
  EXPECT_EQ(listing_of(mount.path()), folders);
  for (const auto& [folder, names] : files) {
    std::set<std::string> listed;
    // Listing each folder by itself finds both missing names and names that belong elsewhere,
    // since the two sets must be equal.
    for (const auto& [name, is_folder] : listing_of(mount / folder)) listed.insert(name);
    EXPECT_EQ(listed, names) << folder;
  }

  // Folders 0555, every node with the archive's modification time.
  struct stat archive{};
  struct stat root{};
  struct stat folder{};
  ASSERT_EQ(::stat(sample.path.c_str(), &archive), 0);
  ASSERT_EQ(::stat(mount.path().c_str(), &root), 0);
  ASSERT_EQ(::stat((mount / "0x30").c_str(), &folder), 0);
  EXPECT_EQ(root.st_mode, S_IFDIR | 0555);
  EXPECT_EQ(folder.st_mode, S_IFDIR | 0555);
  // Seconds and nanoseconds are both compared, so a time cut to whole seconds fails whenever the
  // archive's own time has a fraction.
  EXPECT_EQ(folder.st_mtim.tv_sec, archive.st_mtim.tv_sec);
  EXPECT_EQ(folder.st_mtim.tv_nsec, archive.st_mtim.tv_nsec);
  // A name is found only under the folder of its own type and only in its exact spelling: type
  // 0x01 is not reachable through 0x30, and an upper-case extension is a different name.
  EXPECT_FALSE(fs::exists(mount / "0x30" / "0x01000001.bin"));
  EXPECT_FALSE(fs::exists(mount / "0x30" / "0x30000000.BIN"));
}

// An archive with blocks of 100 bytes (96 of payload), scattered, so that
// page and block edges fall in different places: a large plain file and a
// compressed one.
constexpr std::uint32_t ODD_BLOCKS_PLAIN_ID = 0x06000001;
constexpr std::uint32_t ODD_BLOCKS_COMPRESSED_ID = 0x06000002;
constexpr std::uint32_t ODD_BLOCK_PAYLOAD = 96;

const fs::path& archive_with_odd_blocks() {
  // Built on the first call and shared by later ones. If the lambda throws, the static stays unset
  // and the next call builds the archive again.
  static const fs::path path = [] {
    const fs::path made = scratch_directory() / "odd-blocks.dat";
    ArchiveBuilder builder({.block_size = ODD_BLOCK_PAYLOAD + 4, .shuffle_seed = 5});
    // At 96 bytes of payload a block, 300,001 bytes fill 3125 blocks and leave a single byte for
    // the last one.
    std::vector<std::uint8_t> plain(300'001);
    for (std::size_t index = 0; index < plain.size(); ++index) {
      // The first term alone repeats every 256 bytes, so each page of 4096 would look like the one
      // before. The second term shifts the pattern every 977 bytes: byte 0 is 0 but byte 4096 is 4
      // (4096 / 977), so data taken from the wrong page is noticed.
      plain[index] = static_cast<std::uint8_t>(index * 131 + index / 977);
    }
    builder.add_file(ODD_BLOCKS_PLAIN_ID, plain);
    std::vector<std::uint8_t> text;
    // The rows come to 88,890 bytes, long enough for the slice of 70,000 bytes at 12,345 to lie
    // wholly inside this file as well as the plain one.
    for (int line = 0; line < 3000; ++line) {
      const std::string row = fmt::format("row {} of a compressed file\n", line);
      text.insert(text.end(), row.begin(), row.end());
    }
    builder.add_file(ODD_BLOCKS_COMPRESSED_ID, text, Storage::Compressed);
    // The lambda returns a path, so it cannot use ASSERT, which returns nothing; the exception
    // reaches the test and fails it.
    if (auto written = builder.write_to(made); !written) throw std::runtime_error(written.error());
    return made;
  }();
  return path;
}

TEST(MountTest, PreadAtOddOffsetsGivesTheRightSlices) {
  SKIP_WHERE_MOUNTING_IS_IMPOSSIBLE();
  const auto database = DatDatabase::open(archive_with_odd_blocks());
  ASSERT_TRUE(database) << database.error().message();
  const std::uint32_t ids[] = {ODD_BLOCKS_PLAIN_ID, ODD_BLOCKS_COMPRESSED_ID};
  std::vector<std::vector<std::uint8_t>> contents;
  for (const std::uint32_t id : ids) {
    // The expected bytes come from the library reading the same archive directly, so the mount is
    // held to what get_file_checked gives, for stored and compressed data alike.
    auto bytes = database->get_file_checked(id);
    ASSERT_TRUE(bytes);
    contents.push_back(std::move(*bytes));
  }
  struct Slice {
    std::uint64_t offset;
    std::size_t length;
  };
  // Each slice of one file, then of the other: with no room in the cache but
  // for the last read's file, each read finds the other file's evicted.
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, std::vector<std::string>{"-o", "cache_size=0,max_threads=1"}}) {
    SCOPED_TRACE(options.empty() ? "default cache" : options[1]);
    const Mount mount(archive_with_odd_blocks(), options);
    ASSERT_TRUE(mount.serving()) << mount.log();
    std::vector<int> files;
    for (const std::uint32_t id : ids) {
      files.push_back(::open((mount / file_name(id)).c_str(), O_RDONLY));
      ASSERT_GE(files.back(), 0) << std::strerror(errno);
    }
    // The slices are the outer loop and the files the inner one, which makes the reads alternate
    // between the two files; swapped, each file would be read through in one go and stay cached.
    for (std::size_t slice_index = 0; slice_index < 12; ++slice_index) {
      for (std::size_t file_index = 0; file_index < files.size(); ++file_index) {
        const std::uint64_t size = contents[file_index].size();
        // Built again for each file because the last five depend on its size. The first ones sit
        // on block edges: {95, 2} takes a byte from each of two blocks, and {487, 288} touches
        // blocks 5 to 8. {4095, 2} does the same across a page edge, and the last five end at,
        // cross or start beyond the end of the file.
        const Slice slices[] = {
            {0, 1},
            {ODD_BLOCK_PAYLOAD - 1, 2},
            {ODD_BLOCK_PAYLOAD, ODD_BLOCK_PAYLOAD},
            {5 * ODD_BLOCK_PAYLOAD + 7, 3 * ODD_BLOCK_PAYLOAD},
            {4095, 2},
            {4096, 4096},
            {12'345, 70'000},
            {size - 1, 1},
            {size - 10, 100},
            {size, 10},
            {size + 4096, 10},
            {0, static_cast<std::size_t>(size) + 1},
        };
        // Keeps the bound of the slice loop in step with the table: a slice added without raising
        // the 12 stops the build rather than going unread.
        static_assert(std::size(slices) == 12);
        const Slice& slice = slices[slice_index];
        std::vector<std::uint8_t> bytes(slice.length);
        const ssize_t read = ::pread(files[file_index], bytes.data(), bytes.size(),
                                     static_cast<off_t>(slice.offset));
        ASSERT_GE(read, 0) << std::strerror(errno);
        bytes.resize(static_cast<std::size_t>(read));
        // Both ends are cut to the file's size, as a read is. For {size - 10, 100} this leaves 10
        // bytes; for {size + 4096, 10} start and end are both the size, so an empty result is
        // expected and not an error.
        const std::uint64_t start = std::min(slice.offset, size);
        const std::uint64_t end = std::min(slice.offset + slice.length, size);
        EXPECT_TRUE(
            std::ranges::equal(bytes, std::span(contents[file_index]).subspan(start, end - start)))
            << file_name(ids[file_index]) << " at " << slice.offset << ", " << slice.length
            << " bytes";
      }
    }
    for (const int file : files) ::close(file);
  }
}

// How many requests of the kind `opcode` (as libfuse's debugging output names
// them: "OPEN", "READ") `log` shows.
std::size_t requests_in(std::string_view log, std::string_view opcode) {
  // The blank and bracket after the name keep "OPEN" from counting OPENDIR, "READ" from counting
  // READDIRPLUS and "RELEASE" from counting RELEASEDIR.
  const std::string marker = fmt::format("opcode: {} (", opcode);
  std::size_t count = 0;
  for (std::size_t at = log.find(marker); at != std::string_view::npos;
       at = log.find(marker, at + 1)) {
    ++count;
  }
  return count;
}

TEST(MountTest, OpeningCostsNoRequestAndReadingAgainNone) {
  SKIP_WHERE_MOUNTING_IS_IMPOSSIBLE();
  const SampleArchive& sample = sample_archive();
  // The debug option makes libfuse print each request it receives, and the counts below are taken
  // from that output in mount.log().
  const Mount mount(sample.path, {"--layout", "type", "-o", "debug"});
  ASSERT_TRUE(mount.serving()) << mount.log();
  const auto read_everything = [&] {
    for (const auto& [id, contents] : sample.files) {
      ASSERT_TRUE(file_bytes(mount / relative_path(id, FileLayout::Type)) == contents)
          << file_name(id);
    }
    for (const auto& [name, is_folder] : listing_of(mount.path())) {
      if (is_folder) listing_of(mount / name);
    }
  };
  read_everything();
  // The log so far is kept whole because its length marks where the second pass begins.
  const std::string first = mount.log();
  // The kernel asked to open one file and one folder, was told to open them
  // itself, and so opened every other one without asking.
  EXPECT_EQ(requests_in(first, "OPEN"), 1U);
  EXPECT_EQ(requests_in(first, "OPENDIR"), 1U);
  EXPECT_EQ(requests_in(first, "RELEASE"), 0U);
  EXPECT_EQ(requests_in(first, "RELEASEDIR"), 0U);
  // Empty files are left out of the bound, as a file of size 0 can be read to its end without a
  // request for data. The bound is a minimum since a long file may take several READ requests.
  const auto empty =
      std::ranges::count_if(sample.files, [](const auto& file) { return file.second.empty(); });
  EXPECT_GE(requests_in(first, "READ"), sample.files.size() - static_cast<std::size_t>(empty));

  // The second time, every file and listing comes from the kernel's caches.
  read_everything();
  // The log only grows, so cutting off the length of the first copy leaves just the requests of
  // the second pass.
  const std::string second = mount.log().substr(first.size());
  for (const char* opcode :
       {"OPEN", "OPENDIR", "READ", "READDIRPLUS", "LOOKUP", "GETATTR", "FLUSH", "RELEASE"}) {
    EXPECT_EQ(requests_in(second, opcode), 0U) << opcode << " in\n" << second;
  }
}

TEST(MountTest, DamagedFilesGiveEioOnceLoggedAndTheRestStillWorks) {
  SKIP_WHERE_MOUNTING_IS_IMPOSSIBLE();
  struct Case {
    const char* name;
    fs::path archive;
    std::uint32_t damaged_id;
    std::string logged;
  };
  // The expected lines are prefixes. The first stops before the number of bytes the stream
  // produced, so the test does not depend on how far decoding gets.
  const Case cases[] = {
      {"compressed stream shorter than it declares", archive_with_damaged_table(),
       file_type::COMBAT_MANEUVER_TABLE_ID,
       fmt::format("brackenmoor-dat: reading 0x30000000.bin: Failed to recover compressed file "
                   "30000000: its stream declares {} bytes but produced ",
                   DAMAGED_TABLE_PLAIN_SIZE)},
      {"chain past the end of the file", archive_with_broken_file(), DAMAGED_BROKEN_ID,
       fmt::format("brackenmoor-dat: reading {}: IO error: failed to fill whole buffer",
                   file_name(DAMAGED_BROKEN_ID))},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    const Mount mount(test_case.archive);
    ASSERT_TRUE(mount.serving()) << mount.log();
    const std::string damaged = (mount / file_name(test_case.damaged_id)).string();
    // Reading twice shows that the error is given again on the second attempt, while the count of
    // lines below shows that it is not logged again.
    for (int attempt = 0; attempt < 2; ++attempt) {
      const std::string arguments[] = {damaged};
      const auto cat = run_program("/bin/cat", arguments);
      ASSERT_TRUE(cat) << cat.error();
      // cat ends with 1 when a read fails; the empty standard output shows that no part of the
      // damaged file was handed over before the error.
      EXPECT_EQ(cat->exit_status, 1);
      EXPECT_TRUE(cat->standard_output.empty());
      EXPECT_NE(cat->standard_error.find("Input/output error"), std::string::npos)
          << cat->standard_error;
    }
    // Read after the failures, through the same mount, so that a mount left unusable by an error
    // would be noticed.
    EXPECT_EQ(file_bytes(mount / file_name(DAMAGED_SOUND_ID)), bytes_of(DAMAGED_SOUND_CONTENTS));
    const std::string log = mount.log();
    EXPECT_TRUE(log.starts_with(test_case.logged)) << log;
    // One line break in the whole log: two failed attempts by cat and the sound file together
    // leave a single message.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  }
}

TEST(MountTest, TwoProcessesReadDifferentFilesAtOnce) {
  SKIP_WHERE_MOUNTING_IS_IMPOSSIBLE();
  const fs::path path = scratch_directory() / "two-large-files.dat";
  ArchiveBuilder builder({.block_size = 1024, .shuffle_seed = 3});
  // Each file is 12 << 20 = 12,582,912 bytes. The two are filled by different formulas, so bytes
  // that end up in the wrong reader's output do not match.
  std::vector<std::vector<std::uint8_t>> contents(2, std::vector<std::uint8_t>(12 << 20));
  for (std::size_t index = 0; index < contents[0].size(); ++index) {
    contents[0][index] = static_cast<std::uint8_t>(index * 7 + index / 1021);
    contents[1][index] = static_cast<std::uint8_t>(index * 13 + index / 4099);
  }
  builder.add_file(1, contents[0]);
  builder.add_file(2, contents[1], Storage::Compressed);
  ASSERT_TRUE(builder.write_to(path));
  const Mount mount(path);
  ASSERT_TRUE(mount.serving()) << mount.log();

  TemporaryDirectory output;
  std::vector<std::thread> readers;
  // Starts at -1, so a cat that could not be run is told apart from one that ended with 0.
  std::vector<int> statuses(2, -1);
  for (std::size_t index = 0; index < 2; ++index) {
    // The index is copied because the loop changes it while the thread runs. The rest is taken by
    // reference, which holds because the threads are joined before any of it goes out of scope;
    // each thread writes only its own element of statuses.
    readers.emplace_back([&, index] {
      const std::string arguments[] = {(mount / file_name(index + 1)).string()};
      const auto cat =
          run_program("/bin/cat", arguments, {.out_file = output / fmt::format("{}.bin", index)});
      if (cat) statuses[index] = cat->exit_status;
    });
  }
  // The statuses and output files may be looked at only after both joins.
  for (std::thread& reader : readers) reader.join();
  for (std::size_t index = 0; index < 2; ++index) {
    EXPECT_EQ(statuses[index], 0);
    EXPECT_TRUE(file_bytes(output / fmt::format("{}.bin", index)) == contents[index]) << index;
  }
}

TEST(MountTest, SignalsAndFusermountUnmountCleanly) {
  SKIP_WHERE_MOUNTING_IS_IMPOSSIBLE();
  // 0 is no signal here: it selects the round that unmounts with fusermount3 instead.
  for (const int signal : {SIGTERM, SIGINT, 0}) {
    SCOPED_TRACE(signal == 0 ? "fusermount3 -u" : signal_name(signal));
    Mount mount(sample_archive().path);
    ASSERT_TRUE(mount.serving()) << mount.log();
    // A file held open does not keep the mount up after a signal (fusermount3
    // -u refuses a busy mount, as umount does).
    const int held = signal == 0 ? -1 : ::open((mount / file_name(0x01000001)).c_str(), O_RDONLY);
    EXPECT_TRUE(signal == 0 || held >= 0);
    std::optional<int> status;
    if (signal == 0) {
      const std::string arguments[] = {"-u", mount.path().string()};
      const auto unmounted = run_program("/usr/bin/fusermount3", arguments);
      ASSERT_TRUE(unmounted) << unmounted.error();
      // fusermount3 only takes the mount away; the exit status has to be waited for separately,
      // whereas stop() both sends the signal and returns the status.
      status = mount.wait();
    } else {
      status = mount.stop(signal);
    }
    // Closed only after stop() has returned, so the file is still open when the signal arrives.
    if (held >= 0) ::close(held);
    // An empty optional does not equal 0, so this also fails when no exit status was obtained.
    EXPECT_EQ(status, 0) << mount.log();
    EXPECT_FALSE(is_mounted_on(mount.path()));
    EXPECT_TRUE(fs::is_directory(mount.path()));
    EXPECT_TRUE(fs::is_empty(mount.path()));
    EXPECT_EQ(mount.log(), "");
  }
}

// Whether the mount table lists a mount on `path`.
bool mount_table_lists(const fs::path& path) {
  // In mountinfo the mountpoint is a field with a blank on each side. Searching with both blanks
  // keeps a mount on /tmp/ab from being taken for one on /tmp/a. Only the table is read, so the
  // answer does not need `path` to exist still.
  const std::string field = fmt::format(" {} ", path.string());
  std::ifstream table("/proc/self/mountinfo");
  std::string line;
  while (std::getline(table, line)) {
    if (line.find(field) != std::string::npos) return true;
  }
  return false;
}

// What the tests rely on: a mount is gone when its test ends, even when its
// process was killed before it could unmount.
TEST(MountTest, AMountWhoseProcessIsKilledIsStillUnmountedAfterItsTest) {
  SKIP_WHERE_MOUNTING_IS_IMPOSSIBLE();
  // Declared outside the block because it is needed after the Mount, and the path it holds, are
  // gone.
  fs::path mountpoint;
  {
    Mount mount(sample_archive().path);
    ASSERT_TRUE(mount.serving()) << mount.log();
    mountpoint = mount.path();
    // A process ended by a signal is reported as 128 plus the signal's number, here 128 + 9 = 137.
    EXPECT_EQ(mount.stop(SIGKILL), 128 + SIGKILL);
    // Shows that the kill did leave the mount behind, without which the check after the block
    // would prove nothing.
    EXPECT_TRUE(is_mounted_on(mountpoint));
  }
  EXPECT_FALSE(mount_table_lists(mountpoint));
}

// Not skipped where mounting is impossible, because each case is expected to be refused before
// anything is mounted.
TEST(MountTest, WhatCannotBeMountedIsRefusedWithOneLine) {
  TemporaryDirectory directory;
  const fs::path fifo = directory / "archive.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path full = directory / "full";
  fs::create_directory(full);
  // The stream is a temporary, closed at the end of this statement, so the text is in the file
  // before the program runs.
  std::ofstream(full / "kept.txt") << "kept";
  const fs::path empty = directory / "empty";
  fs::create_directory(empty);
  const std::string archive = sample_archive().path.string();
  struct Case {
    const char* name;
    std::string archive;
    fs::path mountpoint;
    std::string message;
  };
  const Case cases[] = {
      {"named pipe as the archive", fifo.string(), empty,
       fmt::format("brackenmoor-dat: opening {0}: Failed to open file at {0}: not a regular file "
                   "(a named pipe)\n",
                   fifo.string())},
      {"mountpoint not empty", archive, full,
       fmt::format("brackenmoor-dat: mounting on {}: it is not empty\n", full.string())},
      {"mountpoint missing", archive, directory / "missing",
       fmt::format("brackenmoor-dat: mounting on {}: it does not exist\n",
                   (directory / "missing").string())},
      {"mountpoint not a folder", archive, full / "kept.txt",
       fmt::format("brackenmoor-dat: mounting on {}: it is not a folder\n",
                   (full / "kept.txt").string())},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    // The time limit matters for the named pipe: opening one for reading normally waits for a
    // writer, and none ever comes.
    const auto result = run_explorer({"mount", test_case.archive, test_case.mountpoint.string()},
                                     {.time_limit = PATIENCE});
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 1);
    // Compared whole, so any further line on standard error fails the case.
    EXPECT_EQ(result.standard_error, test_case.message);
    EXPECT_FALSE(is_mounted_on(test_case.mountpoint));
  }
  EXPECT_EQ(text_of(full / "kept.txt"), "kept");
}

TEST(MountTest, OptionsThatCouldReachOutsideTheMountAreRefused) {
  const std::string archive = sample_archive().path.string();
  TemporaryDirectory directory;
  struct Case {
    std::string options;
    std::string message;
  };
  // Items are taken from left to right and the first bad one gives the message: blkdev is named,
  // not the fsname after it, while allow_other is accepted and the refusal names modules.
  const Case cases[] = {
      {"blkdev,fsname=/dev/sda",
       "mount option 'blkdev' refused: it would make the mount open the block device named by "
       "fsname, a path outside the mount"},
      {"rw", "mount option 'rw' refused: the mount is read-only"},
      {"allow_other,modules=subdir",
       "unknown mount option 'modules' (the options -o takes are listed by 'mount --help')"},
      {"cache_size=", "mount option 'cache_size' needs a value: cache_size=SIZE"},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.options);
    const auto result =
        run_explorer({"mount", archive, directory.path().string(), "-o", test_case.options});
    // A bad option ends the program with 2, where a mount that fails, as in the test above, ends
    // it with 1.
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_TRUE(result.standard_error.starts_with("brackenmoor-dat: " + test_case.message + "\n"))
        << result.standard_error;
  }
}

TEST(MountTest, InTheBackgroundServesUntilUnmounted) {
  SKIP_WHERE_MOUNTING_IS_IMPOSSIBLE();
  TemporaryDirectory directory;
  const fs::path mountpoint = directory / "mountpoint";
  fs::create_directory(mountpoint);
  // Unmounts however the test ends, since a failed ASSERT returns early. It holds a reference to
  // `mountpoint` and is declared after it and `directory`, so it is destroyed first and the
  // unmounting comes before the temporary folder is removed.
  struct Unmounted {
    const fs::path& path;
    ~Unmounted() { unmount_now(path); }
  } unmounted{mountpoint};
  const auto result = run_explorer({"mount", sample_archive().path.string(), mountpoint.string()},
                                   {.time_limit = PATIENCE});
  ASSERT_EQ(result.exit_status, 0) << result.standard_error;
  // Joining the two outputs checks in one comparison that both are empty.
  EXPECT_EQ(result.standard_output + result.standard_error, "");
  ASSERT_TRUE(is_mounted_on(mountpoint));
  EXPECT_EQ(file_bytes(mountpoint / file_name(0x01000001)), bytes_of("hello, archive\n"));
  const std::string arguments[] = {"-u", mountpoint.string()};
  const auto unmount = run_program("/usr/bin/fusermount3", arguments);
  ASSERT_TRUE(unmount) << unmount.error();
  EXPECT_EQ(unmount->exit_status, 0) << unmount->standard_error;
  EXPECT_FALSE(is_mounted_on(mountpoint));
  EXPECT_TRUE(fs::is_empty(mountpoint));
  // The mount's process has ended.
  const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
  // Unmounting can return before the serving process has gone, so this polls every 2 ms until it
  // has or the time is up. The process is found by the mountpoint among its arguments; the check
  // after the loop decides.
  while (processes_naming(mountpoint) > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(2ms);
  }
  EXPECT_EQ(processes_naming(mountpoint), 0U);
}

TEST(MountTest, CopyOfTheMountIsWhatExtractWrites) {
  SKIP_WHERE_MOUNTING_IS_IMPOSSIBLE();
  const fs::path archive = sample_archive().path;
  for (const std::string layout : {"flat", "type"}) {
    SCOPED_TRACE(layout);
    TemporaryDirectory directory;
    const auto extracted = run_explorer({"extract", archive.string(), "--all", "--layout", layout,
                                         "-o", (directory / "extracted").string()});
    ASSERT_EQ(extracted.exit_status, 0) << extracted.standard_error;
    const Mount mount(archive, {"--layout", layout});
    ASSERT_TRUE(mount.serving()) << mount.log();
    // The "/." makes cp copy what the mountpoint holds, so `copied` has the same shape as
    // `extracted`, without a folder named after the mountpoint in between.
    const std::string arguments[] = {"-r", (mount.path() / ".").string(),
                                     (directory / "copied").string()};
    const auto copied = run_program("/bin/cp", arguments);
    ASSERT_TRUE(copied) << copied.error();
    ASSERT_EQ(copied->exit_status, 0) << copied->standard_error;
    const std::string diff_arguments[] = {"-r", (directory / "extracted").string(),
                                          (directory / "copied").string()};
    const auto diff = run_program("/usr/bin/diff", diff_arguments);
    ASSERT_TRUE(diff) << diff.error();
    // diff -r gives 0 only when both trees have the same names and contents, so a file present on
    // one side only fails as well. Modes and times are not compared.
    EXPECT_EQ(diff->exit_status, 0) << diff->standard_output;
  }
}

TEST(MountTest, HostileArchivesListAndFailQuickly) {
  SKIP_WHERE_MOUNTING_IS_IMPOSSIBLE();
  // Thousands of entries sharing one compressed chain: listed without a
  // read, each decoded from the one chain.
  {
    const Mount mount(bomb_archive());
    ASSERT_TRUE(mount.serving()) << mount.log();
    const auto listing = listing_of(mount.path());
    EXPECT_EQ(listing.size(), BOMB_ENTRY_COUNT);
    // Reads every 200th entry as a sample; the size of the listing above accounts for the rest.
    for (std::uint32_t id = BOMB_FIRST_ID; id < BOMB_FIRST_ID + BOMB_ENTRY_COUNT; id += 200) {
      EXPECT_EQ(file_bytes(mount / file_name(id)), std::vector<std::uint8_t>(BOMB_PLAIN_SIZE, 'b'));
    }
  }
  // Blocks without payload: a thousand files behind one chain of fifty
  // thousand links, each walked to its end once, not once per file; the
  // processor time allowed is far above the linear walk's and far below
  // what a walk per file would take.
  {
    const Mount mount(archive_sharing_a_chain_without_payloads());
    ASSERT_TRUE(mount.serving()) << mount.log();
    EXPECT_EQ(listing_of(mount.path()).size(), SHARED_EMPTY_ENTRY_COUNT);
    for (std::uint32_t index = 0; index < SHARED_EMPTY_ENTRY_COUNT; ++index) {
      // ASSERT stops at the first wrong file instead of reporting up to a thousand of them.
      ASSERT_EQ(file_bytes(mount / file_name(SHARED_EMPTY_FIRST_ID + index)),
                bytes_of(SHARED_EMPTY_CONTENTS));
    }
    // One walk is about fifty thousand links, one per file about fifty million. If the processor
    // time cannot be had, it counts as 0.
    EXPECT_LT(mount.processor_seconds().value_or(0), 5.0);
  }
  // A few stored bytes declaring 4 GiB: the size listed is what they
  // declare, and reading gives EIO at once, not gigabytes.
  {
    const Mount mount(archive_with_declared_size_bomb());
    ASSERT_TRUE(mount.serving()) << mount.log();
    struct stat status{};
    const fs::path bomb = mount / file_name(DECLARED_BOMB_ID);
    ASSERT_EQ(::stat(bomb.c_str(), &status), 0);
    // 0xFFFFFFFF is 4,294,967,295, one byte less than 4 GiB and the most a 32-bit size can say.
    EXPECT_EQ(static_cast<std::uint64_t>(status.st_size), 0xFFFFFFFFULL);
    const int file = ::open(bomb.c_str(), O_RDONLY);
    // Opening succeeds, as the size alone is no error; the failure shows at the first read.
    ASSERT_GE(file, 0);
    std::vector<std::uint8_t> bytes(4096);
    EXPECT_EQ(::read(file, bytes.data(), bytes.size()), -1);
    // Looked at before close, which may change errno.
    EXPECT_EQ(errno, EIO);
    ::close(file);
    EXPECT_EQ(file_bytes(mount / file_name(DECLARED_BOMB_FIRST_SOUND_ID)).size(),
              DECLARED_BOMB_SOUND_SIZE);
  }
}

}  // namespace
}  // namespace brackenmoor_dat::explorer::testing
