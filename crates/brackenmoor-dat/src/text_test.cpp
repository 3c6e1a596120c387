/*
 * Pins lossy UTF-8 decoding, validity checks and quoting to exact byte strings, with one table
 * driving the first two.
 */
#include "text.hpp"

#include <gtest/gtest.h>

namespace brackenmoor_dat::text {
namespace {

TEST(TextTest, LossyUtf8ReplacesEachMaximalInvalidSequence) {
  struct Case {
    std::string_view input;
    std::string_view output;
    bool valid;
  };
  // A literal is split where a hex digit follows a hex escape, since "\xFFb" would be read as one
  // escape.
  const Case cases[] = {
      {"", "", true},
      {"plain ascii", "plain ascii", true},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       true},
      {"a\xFF"
       "b",
       "a\uFFFD"
       "b",
       false},
      {"\xE2\x82", "\uFFFD", false},  // truncated sequence: one replacement
      {"\xE2\x82"
       "a",
       "\uFFFD"
       "a",
       false},
      {"\xC0\xAF", "\uFFFD\uFFFD", false},                      // overlong lead
      {"\xE0\x80\x80", "\uFFFD\uFFFD\uFFFD", false},            // overlong three-byte form
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD", false},            // surrogate
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD", false},  // above U+10FFFF
      {"\xF0\x9F\x98", "\uFFFD", false},
      {"x\x80\x80", "x\uFFFD\uFFFD", false},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.input);
    EXPECT_EQ(utf8_lossy(test_case.input), test_case.output);
    EXPECT_EQ(is_valid_utf8(test_case.input), test_case.valid);
  }
}

TEST(TextTest, QuotedEscapesQuotesBackslashesAndControls) {
  EXPECT_EQ(quoted("a\"b\\c\nd\re\tf"), R"("a\"b\\c\nd\re\tf")");
  // The explicit length keeps the leading NUL, at which a view built from a plain C string would
  // end, leaving it empty.
  EXPECT_EQ(quoted(std::string_view("\0\x1B\x7F", 3)), R"("\0\u{1b}\u{7f}")");
  // The two bytes of U+00E9 pass unescaped, while the lone 0xFF is replaced before quoting.
  EXPECT_EQ(quoted("\xC3\xA9\xFF"), "\"\xC3\xA9\uFFFD\"");
}

}  // namespace
}  // namespace brackenmoor_dat::text
