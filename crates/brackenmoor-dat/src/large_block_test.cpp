#include "large_block.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include <gtest/gtest.h>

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

  // Across the end of the ordinary pages, then past the first reservation,
  // which makes the block move.
  const std::size_t written = LargeBlock::SMALL_PART + LargeBlock::HUGE_PAGE + 12345;
  block.reserve(written, 0);
  ASSERT_NE(block.data(), nullptr);
  EXPECT_GE(block.capacity(), written);
  EXPECT_TRUE(zero_from(block, 0, written));
  write_pattern(block, written);

  const std::size_t larger = block.capacity() + 1;
  block.reserve(larger, written);
  EXPECT_GE(block.capacity(), larger);
  EXPECT_TRUE(holds_pattern(block, written));
  EXPECT_TRUE(zero_from(block, written, written + LargeBlock::HUGE_PAGE));

  // What fits changes nothing; the end of writing is only a hint.
  std::byte* const data = block.data();
  block.reserve(written, written);
  block.ends_at(written + 1);
  EXPECT_EQ(block.data(), data);
  EXPECT_TRUE(holds_pattern(block, written));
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
