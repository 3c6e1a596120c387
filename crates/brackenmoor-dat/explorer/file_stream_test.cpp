// FileStream: files pass in order with their ends, errors included, however
// the runs cut them (a run of one byte, runs of a few files, a file longer
// than many runs, a file read whole passing in its own memory); a reader that
// takes only some of a file's bytes passes over the rest; the writer waits
// at the bound; finishing drains the stream and closing releases a waiting
// writer.
#include "file_stream.hpp"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace brackenmoor_dat::explorer {
namespace {

using namespace std::chrono_literals;

// The bytes of file `index` of the tests: sizes from none to several runs.
std::vector<std::uint8_t> file_bytes(std::uint32_t index) {
  std::vector<std::uint8_t> bytes((index * 37) % 3000);
  for (std::size_t position = 0; position < bytes.size(); ++position) {
    bytes[position] = static_cast<std::uint8_t>(index + position * 7);
  }
  return bytes;
}

constexpr std::uint32_t FILES = 60;
// Damaged, in the tests: its end carries an error.
constexpr std::uint32_t DAMAGED_FILE = 20;

// Writes the test files, every third whole in its own memory, the others in
// pieces of 100 bytes.
void write_files(FileStream& stream) {
  for (std::uint32_t index = 0; index < FILES; ++index) {
    std::vector<std::uint8_t> bytes = file_bytes(index);
    const FileCheck check = index == DAMAGED_FILE
                                ? FileCheck(std::unexpected(DatError::NotFound{index}))
                                : FileCheck(FileSizes{1, bytes.size()});
    if (index % 3 == 0) {
      ASSERT_TRUE(stream.write(std::move(bytes)));
    } else {
      for (std::size_t start = 0; start < bytes.size(); start += 100) {
        const auto piece = std::span<const std::uint8_t>(bytes).subspan(
            start, std::min<std::size_t>(100, bytes.size() - start));
        ASSERT_TRUE(stream.write(piece));
      }
    }
    ASSERT_TRUE(stream.end_file(index, check));
  }
  stream.finish();
}

TEST(FileStreamTest, PassesEachFilesBytesAndEndInOrderHoweverTheRunsCutThem) {
  struct Case {
    const char* name;
    std::size_t run_bytes;
    std::size_t run_files;
    std::size_t most_runs;
  };
  const Case cases[] = {
      {"runs of one byte, one in the stream", 1, 1, 1},
      {"runs of a few files", 4096, 3, 2},
      {"files longer than many runs", 256, 100, 4},
      {"every file in one run", 1 << 20, 1000, 1},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    FileStream stream(test_case.run_bytes, test_case.run_files, test_case.most_runs);
    std::thread writer([&] { write_files(stream); });
    for (std::uint32_t index = 0; index < FILES; ++index) {
      std::vector<std::uint8_t> read;
      // Taken in views of at most 250 bytes, as pieces of another file would take them.
      for (auto view = stream.read(250); !view.empty(); view = stream.read(250)) {
        read.insert(read.end(), view.begin(), view.end());
      }
      EXPECT_EQ(read, file_bytes(index)) << "file " << index;
      const auto end = stream.take_end();
      ASSERT_TRUE(end);
      EXPECT_EQ(end->id, index);
      if (index == DAMAGED_FILE) {
        EXPECT_FALSE(end->check);
      } else {
        ASSERT_TRUE(end->check);
        EXPECT_EQ(end->check->plain_size, read.size());
      }
    }
    EXPECT_TRUE(stream.read(1).empty());
    EXPECT_FALSE(stream.take_end());
    writer.join();
  }
}

TEST(FileStreamTest, TakingAnEndPassesOverTheBytesOfTheFileNotTaken) {
  FileStream stream(256, 100, 4);
  std::thread writer([&] { write_files(stream); });
  for (std::uint32_t index = 0; index < FILES; ++index) {
    const std::vector<std::uint8_t> expected = file_bytes(index);
    // The first few bytes only, or none of the odd files.
    if (index % 2 == 0 && !expected.empty()) {
      const auto view = stream.read(10);
      ASSERT_FALSE(view.empty());
      EXPECT_TRUE(std::equal(view.begin(), view.end(), expected.begin()));
    }
    const auto end = stream.take_end();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->id, index);
  }
  EXPECT_FALSE(stream.take_end());
  writer.join();
}

TEST(FileStreamTest, AWriterWaitsAtTheBoundAndClosingReleasesIt) {
  FileStream stream(10, 100, 2);
  const std::vector<std::uint8_t> bytes(10, 1);
  // A run in the stream, another in it, and the third being written fills it.
  ASSERT_TRUE(stream.write(std::span<const std::uint8_t>(bytes)));
  ASSERT_TRUE(stream.write(std::span<const std::uint8_t>(bytes)));
  ASSERT_TRUE(stream.write(std::span<const std::uint8_t>(bytes)));
  std::atomic<bool> written = false;
  std::atomic<bool> refused = false;
  std::thread writer([&] {
    const bool took = stream.write(std::span<const std::uint8_t>(bytes));
    written = true;
    refused = !took;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(written) << "the stream is full";
  stream.close();
  writer.join();
  EXPECT_TRUE(refused);
  EXPECT_FALSE(stream.end_file(1, FileSizes{}));
  EXPECT_TRUE(stream.read(1).empty());
  EXPECT_FALSE(stream.take_end());
}

}  // namespace
}  // namespace brackenmoor_dat::explorer
