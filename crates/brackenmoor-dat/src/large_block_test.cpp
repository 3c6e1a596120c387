#include "large_block.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include <brackenmoor_dat/testing/sanitizers.hpp>

namespace brackenmoor_dat {
namespace {

// Writes a pattern of `length` bytes at the start of `block`.
void write_pattern(const LargeBlock& block, std::size_t length) {
  for (std::size_t index = 0; index < length; ++index) {
    block.data()[index] = static_cast<std::byte>(index * 131 + index / 4096);
  }
}

bool holds_pattern(const LargeBlock& block, std::size_t length) {
  for (std::size_t index = 0; index < length; ++index) {
    if (block.data()[index] != static_cast<std::byte>(index * 131 + index / 4096)) return false;
  }
  return true;
}

// The bytes from `begin` to `end` are all zero.
bool zero_from(const LargeBlock& block, std::size_t begin, std::size_t end) {
  return std::all_of(block.data() + begin, block.data() + end,
                     [](std::byte byte) { return byte == std::byte{0}; });
}

TEST(LargeBlockTest, GrowsKeepingWhatItHoldsWithZeroAfter) {
  LargeBlock block;
  EXPECT_EQ(block.data(), nullptr);
  EXPECT_EQ(block.capacity(), 0U);

  // On the heap, then past it into address space reserved ahead, then past
  // that reservation, each time with what was written kept and zeros after.
  std::size_t written = 0;
  for (const std::size_t length :
       {std::size_t{5000}, LargeBlock::SMALL_PART + LargeBlock::HUGE_PAGE + 12345,
        std::size_t{0}}) {
    const std::size_t asked = length != 0 ? length : block.capacity() + 1;
    SCOPED_TRACE(asked);
    block.reserve(asked, written);
    ASSERT_NE(block.data(), nullptr);
    EXPECT_GE(block.capacity(), asked);
    EXPECT_TRUE(holds_pattern(block, written));
    EXPECT_TRUE(zero_from(block, written, asked));
    write_pattern(block, asked);
    written = asked;
  }

  // What fits changes nothing; the end of writing is only a hint.
  std::byte* const data = block.data();
  block.reserve(written, written);
  block.ends_at(written + 1);
  EXPECT_EQ(block.data(), data);
  EXPECT_TRUE(holds_pattern(block, written));
}

// Under a limit on address space too small to reserve ahead, the block maps
// only what it holds and grows by remapping, its contents kept. (A
// sanitizer's runtime cannot work within such a limit.)
TEST(LargeBlockTest, GrowsUnderALimitOnAddressSpace) {
  if (testing::UNDER_ADDRESS_SANITIZER || testing::UNDER_THREAD_SANITIZER) {
    GTEST_SKIP() << "a sanitizer's runtime needs more address space than the limit leaves";
  }
  const pid_t child = ::fork();
  if (child == 0) {
    // What the process maps now, and 24 MiB more: less than a reservation.
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    const rlimit limit{.rlim_cur = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) +
                                   (std::size_t{24} << 20),
                       .rlim_max = RLIM_INFINITY};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(2);
    // The child ends here, whatever happens: never back into the test runner.
    try {
      LargeBlock block;
      std::size_t written = 0;
      for (const std::size_t length :
           {std::size_t{5000}, std::size_t{3} << 20, std::size_t{9} << 20}) {
        block.reserve(length, written);
        if (block.capacity() < length || !holds_pattern(block, written) ||
            !zero_from(block, written, length)) {
          ::_exit(1);
        }
        write_pattern(block, length);
        written = length;
      }
    } catch (...) {
      ::_exit(3);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(LargeBlockTest, HandsItsMemoryOverWhole) {
  LargeBlock block;
  block.reserve(100, 0);
  write_pattern(block, 100);
  LargeBlock moved(std::move(block));
  EXPECT_EQ(block.data(), nullptr);
  EXPECT_TRUE(holds_pattern(moved, 100));

  LargeBlock adopted = LargeBlock::adopt(moved.release());
  EXPECT_EQ(moved.data(), nullptr);
  EXPECT_TRUE(holds_pattern(adopted, 100));

  LargeBlock assigned;
  assigned.reserve(10, 0);
  assigned = std::move(adopted);
  EXPECT_EQ(adopted.data(), nullptr);
  EXPECT_TRUE(holds_pattern(assigned, 100));
}

}  // namespace
}  // namespace brackenmoor_dat
