#include "lrs_stream_decoder.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <brackenmoor_dat/coding.hpp>
#include <brackenmoor_dat/testing/lrs_encoder.hpp>
#include <brackenmoor_dat/testing/prng.hpp>
#include <brackenmoor_dat/utils.hpp>

namespace brackenmoor_dat {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::Prng;

// Plain bytes with runs and repeats at every distance a back-reference reaches.
Bytes repetitive_bytes(Prng& prng, std::size_t length) {
  Bytes bytes;
  while (bytes.size() < length) {
    if (bytes.size() > 10 && prng.below(3) != 0) {
      const std::size_t distance = 1 + prng.below(std::min<std::size_t>(bytes.size(), 5000));
      for (std::size_t copy = prng.below(40); copy > 0 && bytes.size() < length; --copy) {
        bytes.push_back(bytes[bytes.size() - distance]);
      }
    } else {
      bytes.push_back(static_cast<std::uint8_t>(prng.below(256)));
    }
  }
  return bytes;
}

// `stored` decoded by the stream decoder, fed in pieces whose lengths `prng`
// draws up to `most_piece`.
Bytes decoded_in_pieces(std::span<const std::uint8_t> stored, Prng& prng, std::size_t most_piece) {
  LrsStreamDecoder decoder;
  Bytes plain;
  const PlainBytesSink sink = [&](std::span<const std::uint8_t> piece) {
    EXPECT_LE(piece.size(), LrsStreamDecoder::PIECE_SIZE);
    plain.insert(plain.end(), piece.begin(), piece.end());
    return true;
  };
  while (!stored.empty()) {
    const std::size_t length = std::min<std::size_t>(stored.size(), prng.below(most_piece + 1));
    EXPECT_TRUE(decoder.take(stored.first(length), sink));
    stored = stored.subspan(length);
  }
  EXPECT_TRUE(decoder.finish(sink));
  EXPECT_EQ(decoder.produced(), plain.size());
  return plain;
}

// Streams of every kind, whole and damaged, fed in pieces of every size: the
// plain bytes are those of decompress_lrs on the whole stream.
TEST(LrsStreamDecoderTest, GivesWhatDecompressLrsGivesHoweverTheStreamIsDivided) {
  Prng prng(2024);
  std::vector<std::pair<std::string, Bytes>> streams;
  for (const std::size_t length : {0, 1, 100, 5000, 300'000}) {
    const Bytes stored = testing::compress_lrs(repetitive_bytes(prng, length));
    streams.emplace_back("sound, " + std::to_string(length) + " plain bytes", stored);
    // Cut short, and declaring more or less than it makes.
    streams.emplace_back("truncated", Bytes(stored.begin(), stored.begin() + stored.size() / 2));
    for (const std::uint32_t declared : {0U, 7U, 0xFFFFFFFFU}) {
      Bytes redeclared = stored;
      if (redeclared.size() >= 4) encode_fixed32(std::span(redeclared).first<4>(), declared);
      streams.emplace_back("declaring " + std::to_string(declared), redeclared);
    }
  }
  for (const std::size_t length : {1, 2, 3, 4, 5, 6, 1000, 200'000}) {
    // Random tokens: references before the start, distance 0, anything.
    Bytes noise(length);
    for (auto& byte : noise) byte = static_cast<std::uint8_t>(prng.below(256));
    if (length >= 4) encode_fixed32(std::span(noise).first<4>(), 0xFFFFFFFF);
    streams.emplace_back("random bytes, " + std::to_string(length), noise);
  }
  for (const auto& [name, stored] : streams) {
    SCOPED_TRACE(name);
    const Bytes whole = utils::decompress_lrs(stored);
    for (const std::size_t most_piece : {1, 2, 7, 4096, 1 << 20}) {
      SCOPED_TRACE(most_piece);
      ASSERT_EQ(decoded_in_pieces(stored, prng, most_piece), whole);
    }
  }
}

TEST(LrsStreamDecoderTest, StopsWhenTheSinkSaysSo) {
  Prng prng(5);
  const Bytes stored = testing::compress_lrs(repetitive_bytes(prng, 1'000'000));
  LrsStreamDecoder decoder;
  int pieces = 0;
  EXPECT_FALSE(decoder.take(stored, [&](std::span<const std::uint8_t>) { return ++pieces < 2; }));
  EXPECT_EQ(pieces, 2);
  EXPECT_EQ(decoder.declared_size(), 1'000'000U);
}

}  // namespace
}  // namespace brackenmoor_dat
