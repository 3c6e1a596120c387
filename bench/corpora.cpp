/*
 * Builds plain byte streams from a seeded generator: text from a made-up vocabulary whose early
 * words come up most, and rows of eight 32-bit fields drawn mostly from small sets of values. Both
 * makers append whole sentences or rows until the size is reached, then cut the excess;
 * decompression_streams calls one of them through its table entry, once per seed. Each draw
 * advances the generator, so adding or moving one can change the bytes after it.
 */
#include "corpora.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include <brackenmoor_dat/coding.hpp>
#include <brackenmoor_dat/testing/prng.hpp>

namespace brackenmoor_dat::bench {
namespace {

using testing::Prng;

// Words are one to four syllables from this list.
constexpr std::array<const char*, 24> SYLLABLES = {
    "an",  "bel", "cor", "dra", "en",   "fal", "gar", "hel", "is", "jor", "ka",  "lin",
    "mor", "nes", "or",  "pra", "quel", "ran", "sha", "tor", "ul", "ven", "wyr", "zan"};
constexpr std::size_t VOCABULARY_SIZE = 2000;

// Draws indexes 0 to count - 1 with weight 1 / (index + 1), as word
// frequencies in running text fall off.
class SkewedDraw {
 public:
  // Keeps running totals of the weights: for a count of 3 they are 1, 1.5 and about 1.83, so a
  // point of 1.2 picks index 1. `count` must be above zero, since a draw reads the last total.
  explicit SkewedDraw(std::size_t count) : cumulative_(count) {
    double total = 0;
    for (std::size_t index = 0; index < count; ++index) {
      total += 1.0 / static_cast<double>(index + 1);
      cumulative_[index] = total;
    }
  }

  std::size_t operator()(Prng& prng) const {
    // The shift leaves 53 bits, which a double holds exactly, and dividing by 2 to the 53rd gives
    // a fraction below 1.
    const double point =
        static_cast<double>(prng.next() >> 11) / 9007199254740992.0 * cumulative_.back();
    const auto found = std::ranges::upper_bound(cumulative_, point);
    // Rounding can bring the point up to the last total, where upper_bound returns the end; the
    // clamp keeps the index in range.
    return std::min<std::size_t>(static_cast<std::size_t>(found - cumulative_.begin()),
                                 cumulative_.size() - 1);
  }

 private:
  std::vector<double> cumulative_;
};

void append_u32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  std::array<std::uint8_t, 4> encoded{};
  encode_fixed32(encoded, value);
  bytes.insert(bytes.end(), encoded.begin(), encoded.end());
}

}  // namespace

std::vector<std::uint8_t> text_like_corpus(std::size_t size, std::uint64_t seed) {
  Prng prng(seed);
  std::vector<std::string> vocabulary(VOCABULARY_SIZE);
  for (std::string& word : vocabulary) {
    const std::size_t syllables = 1 + prng.below(4);
    for (std::size_t syllable = 0; syllable < syllables; ++syllable) {
      word += SYLLABLES[prng.below(SYLLABLES.size())];
    }
  }
  const SkewedDraw draw_word(vocabulary.size());

  std::string text;
  while (text.size() < size) {
    const std::size_t words = 4 + prng.below(16);
    for (std::size_t index = 0; index < words; ++index) {
      std::string word =
          prng.below(40) == 0 ? std::to_string(prng.below(10000)) : vocabulary[draw_word(prng)];
      if (index == 0)
        word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
      text += word;
      text += index + 1 == words ? "" : prng.below(10) == 0 ? ", " : " ";
    }
    // About one sentence in six ends a paragraph; the second draw is made only for the others, so
    // about 5 in 48 end with a question mark.
    text += prng.below(6) == 0 ? ".\n\n" : prng.below(8) == 0 ? "? " : ". ";
  }
  text.resize(size);
  return {text.begin(), text.end()};
}

std::vector<std::uint8_t> table_like_corpus(std::size_t size, std::uint64_t seed) {
  Prng prng(seed);
  std::array<std::uint32_t, 64> values{};
  for (std::uint32_t& value : values) value = static_cast<std::uint32_t>(prng.next());

  std::vector<std::uint8_t> table;
  // Leaves room for the last row to overshoot: a size of 40 takes two 32-byte rows, 64 bytes,
  // before the cut.
  table.reserve(size + 32);
  for (std::uint32_t row = 0; table.size() < size; ++row) {
    append_u32(table, row);
    append_u32(table, 0x80000000U | static_cast<std::uint32_t>(0x3C + prng.below(8)));
    // Two small numbers share this field: 2 in the low half and 5 in the high half give
    // 0x00050002.
    append_u32(table, static_cast<std::uint32_t>(1 + prng.below(3)) |
                          static_cast<std::uint32_t>(prng.below(6)) << 16);
    append_u32(table, static_cast<std::uint32_t>(prng.below(4) * 25));
    append_u32(table, values[prng.below(values.size())]);
    append_u32(table, 0x10000000U | static_cast<std::uint32_t>(0x50 + prng.below(48)));
    append_u32(table, prng.below(4) == 0 ? static_cast<std::uint32_t>(1U << prng.below(8)) : 0);
    append_u32(table, 0);
  }
  table.resize(size);
  return table;
}

namespace {

constexpr Corpus DECOMPRESSION_CORPORA[] = {
    {"text", text_like_corpus},
    {"table", table_like_corpus},
};

}  // namespace

std::span<const Corpus> decompression_corpora() noexcept { return DECOMPRESSION_CORPORA; }

std::vector<std::vector<std::uint8_t>> decompression_streams(const Corpus& corpus) {
  std::vector<std::vector<std::uint8_t>> streams;
  for (std::uint64_t stream = 0; stream < DECOMPRESSION_STREAMS; ++stream) {
    streams.push_back(corpus.make(DECOMPRESSION_CORPUS_SIZE, DECOMPRESSION_CORPUS_SEED + stream));
  }
  return streams;
}

}  // namespace brackenmoor_dat::bench
