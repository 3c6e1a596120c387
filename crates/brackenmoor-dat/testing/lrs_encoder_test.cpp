/*
 * Checks compress_lrs in three ways: by decoding its output with the library's decompress_lrs, by
 * bounding its size, and by comparing one short stream byte for byte. Inputs come from fixed text
 * or from a seeded Prng, so a failing case can be repeated exactly.
 */
#include <brackenmoor_dat/testing/lrs_encoder.hpp>

#include <gtest/gtest.h>

#include <brackenmoor_dat/testing/prng.hpp>
#include <brackenmoor_dat/utils.hpp>

namespace brackenmoor_dat::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes repeated_text(std::string_view text, std::size_t times) {
  Bytes bytes;
  for (std::size_t copy = 0; copy < times; ++copy)
    bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}

Bytes noise(std::size_t length, std::uint64_t seed) {
  Prng prng(seed);
  Bytes bytes(length);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(prng.next());
  return bytes;
}

// A block of noise, then the same block again 5000 bytes later: only
// references of distance at most 4095 may be used.
Bytes repeat_beyond_window() {
  Bytes bytes = noise(1000, 3);
  const Bytes gap = noise(4000, 4);
  // The copy is needed because bytes grows below, and a vector cannot insert a range of itself.
  // The second block starts 1000 + 4000 bytes after the first.
  const Bytes again(bytes);
  bytes.insert(bytes.end(), gap.begin(), gap.end());
  bytes.insert(bytes.end(), again.begin(), again.end());
  return bytes;
}

TEST(LrsEncoderTest, RoundTripsThroughTheDecoder) {
  struct Case {
    const char* name;
    Bytes plain;
  };
  const Case cases[] = {
      {"empty", {}},
      {"one byte", {0x42}},
      {"two equal bytes", {7, 7}},
      {"long run", Bytes(10000, 'a')},
      {"text", repeated_text("the shield stance has three backhand rows; ", 200)},
      {"noise", noise(5000, 1)},
      {"mixed noise and repeats",
       [] {
         Bytes bytes = noise(3000, 2);
         // Repeats 3000 bytes back, within reach of a reference, unlike repeat_beyond_window.
         const Bytes copy(bytes.begin(), bytes.begin() + 600);
         bytes.insert(bytes.end(), copy.begin(), copy.end());
         return bytes;
       }()},
      {"repeat beyond the window", repeat_beyond_window()},
      {"all byte values",
       [] {
         Bytes bytes(512);
         // The cast wraps at 256, so the second half repeats the first at distance 256.
         for (std::size_t index = 0; index < bytes.size(); ++index)
           bytes[index] = static_cast<std::uint8_t>(index);
         return bytes;
       }()},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    const Bytes stored = compress_lrs(test_case.plain);
    EXPECT_EQ(utils::decompress_lrs(stored), test_case.plain);
    EXPECT_EQ(compress_lrs(test_case.plain), stored) << "not deterministic";
  }
}

TEST(LrsEncoderTest, RepetitiveInputShrinksAndNoiseGrowsByFlagBytesOnly) {
  const Bytes text = repeated_text("abcdefgh", 1000);
  // After eight literals, 470 references of length 17 and one of length 2 cover the rest. With 59
  // flag bytes for them, the stream is 4 + 9 + 942 + 59 = 1014 bytes, under the limit of 1333.
  EXPECT_LT(compress_lrs(text).size(), text.size() / 6);
  const Bytes random = noise(8000, 9);
  // A reference spends two bytes on at least two plain bytes, so it never costs more than
  // literals. That leaves the 4-byte size and one flag byte per eight tokens, rounded up.
  EXPECT_LE(compress_lrs(random).size(), 4 + random.size() + random.size() / 8 + 1);
}

// The reference is the second token, hence flag bit 0x40. Its first byte is the low part of the
// distance; the second holds the high part, 0, above length - 2 = 2.
TEST(LrsEncoderTest, StreamLayoutMatchesTheFormat) {
  // "aaaaa": a literal, then one reference of distance 1 and length 4 under flag 0x40.
  EXPECT_EQ(compress_lrs(Bytes(5, 'a')), (Bytes{5, 0, 0, 0, 0x40, 'a', 0x01, 0x02}));
}

}  // namespace
}  // namespace brackenmoor_dat::testing
