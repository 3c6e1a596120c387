/*
 * Pins the exact text that debug_format gives for numbers, texts, characters, optionals,
 * collections and types that bring their own debug function. The text cases form a parameterised
 * suite, so each one is formatted both as a view and as an owning string. The remaining tests
 * compare single values directly, including nested ones.
 */
#include <check_runner/debug_format.hpp>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace debug_format_fixture {

// The fixture types and their debug functions share a namespace outside check_runner, because
// argument-dependent lookup is what lets debug_format find functions declared after its header.
enum class Stance { SwordShieldCombat, UnarmedCombat };

std::string_view debug_name(Stance stance) {
  return stance == Stance::SwordShieldCombat ? "SwordShieldCombat" : "UnarmedCombat";
}

struct Row {
  std::uint32_t motion;
};

std::string debug_string(const Row& row) {
  return "Row { motion: " + std::to_string(row.motion) + " }";
}

}  // namespace debug_format_fixture

namespace check_runner {
namespace {

using debug_format_fixture::Row;
using debug_format_fixture::Stance;

TEST(DebugFormat, Numbers) {
  EXPECT_EQ(debug_format(0), "0");
  EXPECT_EQ(debug_format(-17), "-17");
  EXPECT_EQ(debug_format(std::uint32_t{0x30000000}), "805306368");
  // The magnitude of this value does not fit in the type, so formatting that negated it first
  // would overflow.
  EXPECT_EQ(debug_format(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(debug_format(std::uint8_t{200}), "200");  // a byte is a number, not a character
  EXPECT_EQ(debug_format(true), "true");
  EXPECT_EQ(debug_format(false), "false");
  EXPECT_EQ(debug_format(1.0), "1.0");
  // 0.25 is exact in binary, so widening the float to double adds no stray digits, as it would for
  // 0.1F.
  EXPECT_EQ(debug_format(0.25F), "0.25");
  EXPECT_EQ(debug_format(-3.5), "-3.5");
  // The exponent already marks the number as floating-point, so no ".0" is added.
  EXPECT_EQ(debug_format(1e100), "1e+100");
}

struct TextCase {
  std::string_view text;
  std::string_view debug;
};

class DebugFormatTexts : public testing::TestWithParam<TextCase> {};

TEST_P(DebugFormatTexts, AreQuotedAndEscaped) {
  const std::string_view text = GetParam().text;
  EXPECT_EQ(debug_format(text), GetParam().debug);
  EXPECT_EQ(debug_format(std::string(text)), GetParam().debug);
}

using namespace std::string_view_literals;

INSTANTIATE_TEST_SUITE_P(
    DebugFormat, DebugFormatTexts,
    testing::Values(TextCase{"", R"("")"}, TextCase{"BackhandHigh", R"("BackhandHigh")"},
                    TextCase{"say \"hi\"", R"("say \"hi\"")"}, TextCase{"it's", R"("it's")"},
                    TextCase{"C:\\dats", R"("C:\\dats")"},
                    TextCase{"a\nb\rc\td", R"("a\nb\rc\td")"},
                    TextCase{"nul\0byte"sv, R"("nul\0byte")"},
                    TextCase{"\x1b[0m", R"("\u{1b}[0m")"}, TextCase{"\x01\x7f", R"("\u{1}\u{7f}")"},
                    TextCase{"caf\xC3\xA9", "\"caf\xC3\xA9\""}));

TEST(DebugFormat, TextsOfEveryKind) {
  const char* pointer = "tab\t";
  const char* null_pointer = nullptr;
  char mutable_array[] = "x";
  EXPECT_EQ(debug_format(pointer), R"("tab\t")");
  // A null pointer gives the bare word, so it differs from the text "null", which would be quoted.
  EXPECT_EQ(debug_format(null_pointer), "null");
  EXPECT_EQ(debug_format("literal"), R"("literal")");
  EXPECT_EQ(debug_format(mutable_array), R"("x")");
}

TEST(DebugFormat, Characters) {
  EXPECT_EQ(debug_format('a'), "'a'");
  // Only the delimiting quote is escaped: the single quote here, but not the double quote in the
  // next expectation.
  EXPECT_EQ(debug_format('\''), R"('\'')");
  EXPECT_EQ(debug_format('"'), R"('"')");
  EXPECT_EQ(debug_format('\n'), R"('\n')");
  EXPECT_EQ(debug_format('\0'), R"('\0')");
}

TEST(DebugFormat, Optionals) {
  EXPECT_EQ(debug_format(std::optional<int>{}), "None");
  EXPECT_EQ(debug_format(std::nullopt), "None");
  EXPECT_EQ(debug_format(std::optional<int>{7}), "Some(7)");
  EXPECT_EQ(debug_format(std::optional<std::string_view>{"Stance"}), R"(Some("Stance"))");
  // The outer optional holds an empty inner one, so both levels must show instead of collapsing to
  // "None".
  EXPECT_EQ(debug_format(std::optional<std::optional<int>>{std::optional<int>{}}), "Some(None)");
}

TEST(DebugFormat, Collections) {
  // A set iterates in key order, whatever the insertion order, and is shown in braces; the vectors
  // below keep their order and use brackets.
  EXPECT_EQ(debug_format(std::set<std::uint32_t>{3, 1, 2}), "{1, 2, 3}");
  EXPECT_EQ(debug_format(std::set<int>{}), "{}");
  EXPECT_EQ(debug_format(std::set<std::string>{"b", "a"}), R"({"a", "b"})");
  EXPECT_EQ(debug_format(std::vector<int>{2, 1}), "[2, 1]");
  EXPECT_EQ(debug_format(std::vector<int>{}), "[]");
  EXPECT_EQ(debug_format(std::array<bool, 2>{true, false}), "[true, false]");
  EXPECT_EQ(debug_format(std::vector<std::optional<int>>{std::nullopt, 4}), "[None, Some(4)]");
  EXPECT_EQ(debug_format(std::vector<std::set<int>>{{1}, {}}), "[{1}, {}]");
}

TEST(DebugFormat, CustomisationsFoundBesideTheType) {
  EXPECT_EQ(debug_format(Stance::SwordShieldCombat), "SwordShieldCombat");
  EXPECT_EQ(debug_format(std::optional<Stance>{Stance::UnarmedCombat}), "Some(UnarmedCombat)");
  // Hexadecimal 10000185 is 268435456 + 389, which gives the decimal number expected here.
  EXPECT_EQ(debug_format(Row{0x10000185}), "Row { motion: 268435845 }");
  EXPECT_EQ(debug_format(std::vector<Row>{{1}}), "[Row { motion: 1 }]");
}

}  // namespace
}  // namespace check_runner
