/*
 * Pins the text of progress_line at the start, part way, at the end and for an empty total; 3 of 8
 * fills 40 * 3 / 8 = 15 places, and 37.5 is cut to 37%.
 */
#include "progress_bar.hpp"

#include <gtest/gtest.h>

namespace brackenmoor_dat::explorer {
namespace {

TEST(ProgressLineTest, FillsInProportionAndCounts) {
  EXPECT_EQ(progress_line(0, 8), "[" + std::string(40, '.') + "]   0% 0/8 files");
  EXPECT_EQ(progress_line(3, 8),
            "[" + std::string(15, '#') + std::string(25, '.') + "]  37% 3/8 files");
  EXPECT_EQ(progress_line(8, 8), "[" + std::string(40, '#') + "] 100% 8/8 files");
  EXPECT_EQ(progress_line(0, 0), "[" + std::string(40, '#') + "] 100% 0/0 files");
}

}  // namespace
}  // namespace brackenmoor_dat::explorer
