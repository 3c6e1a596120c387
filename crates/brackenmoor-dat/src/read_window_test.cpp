#include "read_window.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include <brackenmoor_dat/testing/prng.hpp>

#include "test_support.hpp"

namespace brackenmoor_dat {
namespace {

using testing::TemporaryDirectory;
using namespace test_support;

constexpr std::uint64_t MIB = std::uint64_t{1} << 20;

// A sparse file of `length` bytes in `directory`, opened.
ReadOnlyFile sparse_file(const TemporaryDirectory& directory, std::uint64_t length) {
  const auto path = directory / "sparse.dat";
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_GE(descriptor, 0);
  EXPECT_EQ(::ftruncate(descriptor, static_cast<off_t>(length)), 0);
  ::close(descriptor);
  auto file = ReadOnlyFile::open(path);
  EXPECT_TRUE(file) << file.error().debug();
  return std::move(*file);
}

// A view asked of the window.
struct View {
  std::uint64_t offset;
  std::size_t length;
};

// Reads of a file of 64 MiB in the shapes chain walks make, in 1 KiB blocks:
// the window reads a small multiple of what it serves (a page at most for
// each read it cannot serve), and chains laid out in order are read in large
// pieces.
TEST(ReadWindowTest, ReadsAtMostASmallMultipleOfWhatItServes) {
  constexpr std::uint64_t FILE_LENGTH = 64 * MIB;
  constexpr std::size_t BLOCK = 1024;
  struct Case {
    const char* name;
    std::function<std::vector<View>()> views;
    // The most bytes read per byte served, and the most reads per view.
    double most_read_per_served;
    double most_reads_per_view;
  };
  // Each block's link, then its payload.
  const auto blocks_at = [](const std::vector<std::uint64_t>& blocks) {
    std::vector<View> views;
    for (const std::uint64_t block : blocks) {
      views.push_back({block, 4});
      views.push_back({block + 4, BLOCK - 4});
    }
    return views;
  };
  const Case cases[] = {
      {"blocks in order",
       [&] {
         std::vector<std::uint64_t> blocks;
         for (std::uint64_t block = 0; block < FILE_LENGTH; block += BLOCK) blocks.push_back(block);
         return blocks_at(blocks);
       },
       1.05, 0.001},
      {"blocks scattered across the file",
       [&] {
         testing::Prng prng(7);
         std::vector<std::uint64_t> blocks;
         for (int block = 0; block < 20'000; ++block) {
           blocks.push_back(prng.below(FILE_LENGTH / BLOCK) * BLOCK);
         }
         return blocks_at(blocks);
       },
       4.5, 0.5},
      {"gaps doubling from 20 KiB to 1.5 MiB, again and again",
       [&] {
         std::vector<std::uint64_t> blocks;
         for (int round = 0; round < 200; ++round) {
           std::uint64_t block = 0;
           for (std::uint64_t gap = 20 << 10; block < FILE_LENGTH - BLOCK;
                gap = std::min<std::uint64_t>(2 * gap, 1536 << 10)) {
             blocks.push_back(block);
             block += BLOCK + gap;
           }
         }
         return blocks_at(blocks);
       },
       4.5, 0.5},
      {"blocks shuffled within groups of 64, the groups in order",
       [&] {
         testing::Prng prng(11);
         std::vector<std::uint64_t> blocks;
         for (std::uint64_t group = 0; group < FILE_LENGTH / (64 * BLOCK); ++group) {
           std::vector<std::uint64_t> members;
           for (std::uint64_t member = 0; member < 64; ++member) {
             members.push_back((group * 64 + member) * BLOCK);
           }
           for (std::size_t index = members.size(); index > 1; --index) {
             std::swap(members[index - 1], members[prng.below(index)]);
           }
           blocks.insert(blocks.end(), members.begin(), members.end());
         }
         return blocks_at(blocks);
       },
       4.5, 0.5},
  };
  TemporaryDirectory directory;
  const ReadOnlyFile file = sparse_file(directory, FILE_LENGTH);
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    ReadWindow window(file, FILE_LENGTH);
    const std::vector<View> views = test_case.views();
    std::uint64_t served = 0;
    for (const View& view : views) {
      ASSERT_TRUE(window.view_at(view.offset, view.length));
      served += view.length;
    }
    EXPECT_LE(static_cast<double>(window.bytes_read()),
              test_case.most_read_per_served * static_cast<double>(served));
    EXPECT_LE(static_cast<double>(window.reads()),
              test_case.most_reads_per_view * static_cast<double>(views.size()));
  }
}

TEST(ReadWindowTest, ServesAnyViewInsideItWhicheverWayTheReadsStep) {
  TemporaryDirectory directory;
  const auto bytes = patterned_bytes(3 * MIB);
  const auto path = directory / "patterned.dat";
  ASSERT_TRUE(testing::write_file(path, bytes));
  auto file = ReadOnlyFile::open(path);
  ASSERT_TRUE(file);
  ReadWindow window(*file, bytes.size());
  // A first view fills the window with a page from its offset.
  ASSERT_TRUE(window.view_at(1000, 10));
  EXPECT_EQ(window.reads(), 1U);
  // Back and forth inside it: no more reads, the right bytes.
  for (const std::uint64_t offset : {4000, 1000, 2500, 1100}) {
    auto view = window.view_at(offset, 1000);
    ASSERT_TRUE(view);
    EXPECT_TRUE(std::ranges::equal(*view, std::span(bytes).subspan(offset, 1000)));
  }
  EXPECT_EQ(window.reads(), 1U);
  // Past the end of the file; a view that only its last bytes would complete.
  EXPECT_EQ(window.view_at(bytes.size(), 1), std::unexpected(IoError::fill_whole_buffer()));
  EXPECT_EQ(window.view_at(bytes.size() - 10, 11), std::unexpected(IoError::fill_whole_buffer()));
  std::vector<std::uint8_t> long_read(ReadWindow::MAXIMUM_FILL * 2 + 7);
  ASSERT_TRUE(window.read_exact_at(11, long_read));
  EXPECT_TRUE(std::ranges::equal(long_read, std::span(bytes).subspan(11, long_read.size())));
}

TEST(ReadWindowTest, ReadsNothingOnceStopped) {
  TemporaryDirectory directory;
  const ReadOnlyFile file = sparse_file(directory, 8 * MIB);
  bool interrupted = false;
  const ReadStop stop([&] { return interrupted; });
  ReadWindow window(file, 8 * MIB, &stop);
  ASSERT_TRUE(window.view_at(0, 100));
  interrupted = true;
  const std::uint64_t reads = window.reads();
  // What it holds, it still serves; nothing more is read, however long.
  EXPECT_TRUE(window.view_at(50, 100));
  EXPECT_EQ(window.view_at(4 * MIB, 100), std::unexpected(ReadStop::stopped_error()));
  std::vector<std::uint8_t> long_read(2 * MIB);
  EXPECT_EQ(window.read_exact_at(0, long_read), std::unexpected(ReadStop::stopped_error()));
  EXPECT_EQ(window.reads(), reads);
}

}  // namespace
}  // namespace brackenmoor_dat
