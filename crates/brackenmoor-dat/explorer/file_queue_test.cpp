// FileQueue: files pass in order, errors included; a push waits while the
// queue is at a bound and a single file larger than the bound still passes;
// finishing drains the queue and closing releases a waiting push.
#include "file_queue.hpp"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace brackenmoor_dat::explorer {
namespace {

using namespace std::chrono_literals;

FileContents bytes(std::size_t count) { return std::vector<std::uint8_t>(count, 7); }

TEST(FileQueueTest, PassesFilesInOrderThenEndsWhenFinished) {
  FileQueue queue(1 << 20, 16);
  std::thread reader([&] {
    for (std::uint32_t id = 0; id < 100; ++id) {
      ASSERT_TRUE(queue.push(
          id, id == 50 ? FileContents(std::unexpected(DatError::NotFound{id})) : bytes(id)));
    }
    queue.finish();
  });
  for (std::uint32_t id = 0; id < 100; ++id) {
    auto file = queue.pop();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->id, id);
    if (id == 50) {
      EXPECT_EQ(file->contents.error(), DatError(DatError::NotFound{50}));
    } else {
      EXPECT_EQ(file->contents->size(), id);
    }
  }
  EXPECT_FALSE(queue.pop());
  reader.join();
}

TEST(FileQueueTest, APushWaitsAtABoundUntilAFileIsTaken) {
  struct Case {
    const char* name;
    std::size_t most_bytes;
    std::size_t most_files;
    std::size_t file_size;
  };
  const Case cases[] = {
      {"at the most files", 1 << 20, 2, 10},
      {"at the most bytes", 3000, 100, 1000},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    FileQueue queue(test_case.most_bytes, test_case.most_files);
    ASSERT_TRUE(queue.push(1, bytes(test_case.file_size)));
    ASSERT_TRUE(queue.push(2, bytes(test_case.file_size)));
    std::atomic<bool> pushed = false;
    std::thread reader([&] {
      EXPECT_TRUE(queue.push(3, bytes(test_case.file_size)));
      pushed = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(pushed) << "the third file waits";
    EXPECT_EQ(queue.pop()->id, 1U);
    reader.join();
    EXPECT_TRUE(pushed);
  }
  // A file larger than the bound passes alone.
  FileQueue queue(100, 100);
  ASSERT_TRUE(queue.push(1, bytes(1000)));
  EXPECT_EQ(queue.pop()->contents->size(), 1000U);
}

TEST(FileQueueTest, ClosingReleasesAWaitingPushAndRefusesTheRest) {
  FileQueue queue(1 << 20, 1);
  ASSERT_TRUE(queue.push(1, bytes(1)));
  std::thread reader([&] {
    EXPECT_FALSE(queue.push(2, bytes(1)));
    EXPECT_FALSE(queue.push(3, bytes(1)));
  });
  std::this_thread::sleep_for(20ms);
  queue.close();
  reader.join();
  EXPECT_FALSE(queue.pop());
}

}  // namespace
}  // namespace brackenmoor_dat::explorer
