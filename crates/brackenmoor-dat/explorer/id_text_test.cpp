/*
 * Pins the two text forms: format_id on three values, and parse_number through a table whose rows
 * give a text, a maximum and the number expected, or nothing where the text must be refused.
 */
#include "id_text.hpp"

#include <gtest/gtest.h>

namespace brackenmoor_dat::explorer {
namespace {

TEST(FormatIdTest, IsZeroFilledUpperCaseHexWithPrefix) {
  EXPECT_EQ(format_id(0x30000000), "0x30000000");
  EXPECT_EQ(format_id(0xFF), "0x000000FF");
  EXPECT_EQ(format_id(0xABCDEF01), "0xABCDEF01");
}

struct NumberCase {
  const char* text;
  std::uint32_t maximum;
  // Compared as an optional, so a refusal stays distinct from the number 0.
  std::optional<std::uint32_t> expected;
};

class ParseNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ParseNumberTest, AcceptsHexWithPrefixOrDecimalAndNothingElse) {
  EXPECT_EQ(parse_number(GetParam().text, GetParam().maximum), GetParam().expected)
      << GetParam().text;
}

// The rows around a limit show where refusal starts. 4294967296 is one more than 32 bits hold, so
// from_chars itself reports it out of range; 0x100 is 256, which parses but then exceeds the
// maximum of 0xFF, while 0xFF equals it and passes.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseNumberTest,
    ::testing::Values(
        NumberCase{"0x30000000", UINT32_MAX, 0x30000000}, NumberCase{"0X3a", UINT32_MAX, 0x3A},
        NumberCase{"0xffffffff", UINT32_MAX, 0xFFFFFFFF},
        NumberCase{"805306368", UINT32_MAX, 0x30000000}, NumberCase{"0", UINT32_MAX, 0},
        NumberCase{"010", UINT32_MAX, 10},  // decimal, not octal
        NumberCase{"4294967295", UINT32_MAX, 0xFFFFFFFF},
        NumberCase{"4294967296", UINT32_MAX, std::nullopt},
        NumberCase{"0x100000000", UINT32_MAX, std::nullopt}, NumberCase{"0xFF", 0xFF, 0xFF},
        NumberCase{"0x100", 0xFF, std::nullopt}, NumberCase{"256", 0xFF, std::nullopt},
        NumberCase{"", UINT32_MAX, std::nullopt}, NumberCase{"0x", UINT32_MAX, std::nullopt},
        NumberCase{"-1", UINT32_MAX, std::nullopt}, NumberCase{"0x-1", UINT32_MAX, std::nullopt},
        NumberCase{"+1", UINT32_MAX, std::nullopt}, NumberCase{" 1", UINT32_MAX, std::nullopt},
        NumberCase{"1 ", UINT32_MAX, std::nullopt}, NumberCase{"12ab", UINT32_MAX, std::nullopt},
        NumberCase{"0x1g", UINT32_MAX, std::nullopt}, NumberCase{"x30", UINT32_MAX, std::nullopt}));

}  // namespace
}  // namespace brackenmoor_dat::explorer
