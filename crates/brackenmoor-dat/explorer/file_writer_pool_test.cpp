#include "file_writer_pool.hpp"

#include <filesystem>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <brackenmoor_dat/testing/temporary_directory.hpp>

#include "test_archives.hpp"

namespace brackenmoor_dat::explorer {
namespace {

namespace fs = std::filesystem;
using brackenmoor_dat::testing::TemporaryDirectory;
using testing::file_bytes;

std::vector<std::uint8_t> contents_of(std::uint32_t id) {
  return std::vector<std::uint8_t>(100 + id % 7, static_cast<std::uint8_t>(id));
}

// Whatever the number of threads and however small the bound on bytes in
// flight (below a single file's size), every file is written and the outcomes
// come back in the order the files were handed in, failures in their place.
TEST(FileWriterPoolTest, WritesEveryFileAndGivesOutcomesInOrder) {
  struct Case {
    std::size_t threads;
    std::uint64_t most_bytes_in_flight;
  };
  for (const Case test_case : {Case{0, 1000}, Case{1, 10}, Case{3, 250}, Case{3, 1 << 20}}) {
    SCOPED_TRACE(
        fmt::format("{} threads, {} bytes", test_case.threads, test_case.most_bytes_in_flight));
    TemporaryDirectory scratch;
    fs::create_directory(scratch / "taken.bin");  // refused: not a regular file
    auto directory = OutputDirectory::open(scratch.path());
    ASSERT_TRUE(directory) << directory.error();
    std::vector<FileWriterPool::Outcome> outcomes;
    {
      FileWriterPool pool(*directory, test_case.threads, test_case.most_bytes_in_flight,
                          [] { return false; });
      for (std::uint32_t id = 1; id <= 200; ++id) {
        const std::string name = id == 50 ? "taken.bin" : fmt::format("{}.bin", id);
        pool.write(id, name, contents_of(id));
        if (id % 16 == 0) {
          for (auto& outcome : pool.take_outcomes(false)) outcomes.push_back(std::move(outcome));
        }
      }
      for (auto& outcome : pool.take_outcomes(true)) outcomes.push_back(std::move(outcome));
      EXPECT_TRUE(pool.take_outcomes(true).empty());
    }
    ASSERT_EQ(outcomes.size(), 200U);
    for (std::uint32_t id = 1; id <= 200; ++id) {
      const FileWriterPool::Outcome& outcome = outcomes[id - 1];
      EXPECT_EQ(outcome.id, id);
      EXPECT_EQ(outcome.bytes, contents_of(id).size());
      if (id == 50) {
        EXPECT_FALSE(outcome.written);
        EXPECT_TRUE(fs::is_directory(scratch / "taken.bin"));
      } else {
        ASSERT_TRUE(outcome.written) << outcome.written.error();
        EXPECT_EQ(file_bytes(scratch / outcome.name), contents_of(id)) << outcome.name;
      }
    }
  }
}

// Files handed in and not yet taken are still written when the pool goes.
TEST(FileWriterPoolTest, FinishesItsFilesWhenDestroyed) {
  TemporaryDirectory scratch;
  auto directory = OutputDirectory::open(scratch.path());
  ASSERT_TRUE(directory) << directory.error();
  {
    FileWriterPool pool(*directory, 2, 1 << 20, [] { return false; });
    for (std::uint32_t id = 1; id <= 20; ++id)
      pool.write(id, fmt::format("{}.bin", id), contents_of(id));
  }
  for (std::uint32_t id = 1; id <= 20; ++id) {
    EXPECT_EQ(file_bytes(scratch / fmt::format("{}.bin", id)), contents_of(id)) << id;
  }
}

}  // namespace
}  // namespace brackenmoor_dat::explorer
