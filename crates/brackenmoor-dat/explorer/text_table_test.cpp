/*
 * Compares the exact text TextTable renders, with and without rows.
 */
#include "text_table.hpp"

#include <gtest/gtest.h>

namespace brackenmoor_dat::explorer {
namespace {

TEST(TextTableTest, ColumnsTakeTheirWidestCellAndAlignAsAsked) {
  TextTable table({{"NAME"}, {"SIZE", Alignment::Right}, {"NOTE"}});
  table.add_row({"a", "1234567", "x"});
  table.add_row({"longer name", "5", ""});
  // NAME is 11 wide because of "longer name" and SIZE 7 because of "1234567", two spaces apart;
  // the empty last cell leaves no trailing spaces.
  EXPECT_EQ(table.render(),
            "NAME            SIZE  NOTE\n"
            "a            1234567  x\n"
            "longer name        5\n");
}

TEST(TextTableTest, WithoutRowsRendersTheHeaderAlone) {
  EXPECT_EQ(TextTable({{"ID"}, {"SIZE", Alignment::Right}}).render(), "ID  SIZE\n");
}

}  // namespace
}  // namespace brackenmoor_dat::explorer
