/*
 * Checks the reference decoder in two ways. A table of hand-written streams pins down single rules
 * of the format, such as early ends, overlapping copies and the order of flag bits. A round trip
 * then feeds it the output of the library's encoder, which covers longer inputs that would be
 * tedious to write by hand.
 */
#include <brackenmoor_dat/testing/reference_lrs_decoder.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <brackenmoor_dat/testing/lrs_encoder.hpp>
#include <brackenmoor_dat/testing/prng.hpp>

namespace brackenmoor_dat::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// One stream and the bytes it must decode to. In RepeatsOneByte, flag byte 0x40 means a literal
// and then a copy; 0x01 0x02 is distance 1, length 4, so 'a' grows to five bytes.
struct DecodeCase {
  // Becomes the suffix of the test's name, so it must be unique in the suite and hold only
  // letters, digits and underscores.
  const char* name;
  // Starts with the little-endian size, except in the cases that test input too short to have one.
  Bytes stored;
  Bytes plain;
};

class ReferenceLrsDecoderTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(ReferenceLrsDecoderTest, DecodesStoredBytes) {
  EXPECT_EQ(reference_decompress_lrs(GetParam().stored), GetParam().plain);
}

// The oracle is only as good as its own decoding of the format's corner cases.
INSTANTIATE_TEST_SUITE_P(
    Streams, ReferenceLrsDecoderTest,
    ::testing::Values(
        DecodeCase{"Empty", {}, {}},
        DecodeCase{"ShorterThanSizeComesBackUnchanged", {0x07, 0x00, 0x00}, {0x07, 0x00, 0x00}},
        DecodeCase{"SizeAloneGivesNothing", {0xFF, 0xFF, 0xFF, 0xFF}, {}},
        DecodeCase{"DeclaredSizeZeroIgnoresTokens", {0, 0, 0, 0, 0x00, 'a', 'b'}, {}},
        DecodeCase{"RepeatsOneByte", {5, 0, 0, 0, 0x40, 'a', 0x01, 0x02}, text_bytes("aaaaa")},
        DecodeCase{
            "RepeatsTwoBytes", {5, 0, 0, 0, 0x20, 'a', 'b', 0x02, 0x01}, text_bytes("ababa")},
        DecodeCase{"DistanceBeforeStartCopiesFirstByte",
                   {4, 0, 0, 0, 0x20, 'a', 'b', 0x03, 0x00},
                   text_bytes("abaa")},
        DecodeCase{"StopsAtDeclaredSizeInsideACopy",
                   {3, 0, 0, 0, 0x40, 'a', 0x01, 0x0F},
                   text_bytes("aaa")},
        DecodeCase{"LongestCopy", {100, 0, 0, 0, 0x40, 'z', 0x01, 0x0F}, Bytes(18, 'z')},
        DecodeCase{"FlagByteLastGivesNoMore",
                   {9, 0, 0, 0, 0x00, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0x80},
                   text_bytes("abcdefgh")},
        DecodeCase{"HalfABackReferenceStops", {9, 0, 0, 0, 0x40, 'a', 0x01}, text_bytes("a")},
        DecodeCase{
            "DistanceZeroEndsDecoding", {9, 0, 0, 0, 0x40, 'a', 0x00, 0x00, 'b'}, text_bytes("a")},
        DecodeCase{"BackReferenceIntoNothingStops", {9, 0, 0, 0, 0x80, 0x01, 0x00, 'a'}, {}},
        DecodeCase{"FlagBitsMostSignificantFirst",
                   {9, 0, 0, 0, 0x01, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 0x01, 0x00},
                   text_bytes("abcdefggg")},
        DecodeCase{"SecondFlagByteAfterEightTokens",
                   {10, 0, 0, 0, 0x00, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0x80, 0x08, 0x00},
                   text_bytes("abcdefghab")}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

// Whatever the library's encoder writes, the oracle restores.
TEST(ReferenceLrsDecoderRoundTrip, RestoresEncodedBytes) {
  // A fixed seed keeps a failure repeatable.
  Prng prng(0x5EED);
  // The lengths go from a lone literal to 5000 bytes, more than the longest distance of 4095 can
  // span.
  for (std::size_t length : {1U, 2U, 17U, 300U, 5000U}) {
    Bytes plain(length);
    // With only three letters, repeats are frequent, so the encoder has plenty of copies to find.
    for (std::uint8_t& byte : plain) byte = static_cast<std::uint8_t>('a' + prng.below(3));
    EXPECT_EQ(reference_decompress_lrs(compress_lrs(plain)), plain) << length;
  }
}

}  // namespace
}  // namespace brackenmoor_dat::testing
