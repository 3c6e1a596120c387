// Plain inputs for the decompression benchmarks, generated from a seed so
// every codec and every run sees the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace brackenmoor_dat::bench {

// `size` bytes of text: sentences of words drawn with a skewed frequency from
// a fixed vocabulary, with punctuation, numbers and line breaks.
std::vector<std::uint8_t> text_like_corpus(std::size_t size, std::uint64_t seed);

// `size` bytes of a table of 32-byte little-endian rows, as game data tables
// are stored: a running row number, enumeration codes, small counts, values
// drawn from short lists, flag words and padding.
std::vector<std::uint8_t> table_like_corpus(std::size_t size, std::uint64_t seed);

// A corpus that decompression is measured on, made by `make` from a size and a seed.
struct Corpus {
  const char* name;
  std::vector<std::uint8_t> (*make)(std::size_t size, std::uint64_t seed);
};

// The size and first seed of the corpora that decompression is measured on:
// large enough to dwarf per-call overhead, small enough to stay in the
// second-level cache of a server core with its output.
inline constexpr std::size_t DECOMPRESSION_CORPUS_SIZE = 512 * 1024;
inline constexpr std::uint64_t DECOMPRESSION_CORPUS_SEED = 20240611;

// How many streams of each corpus a decompression measurement decodes in
// turn, made from consecutive seeds. A large branch predictor learns a single
// 512 KiB stream decoded over and over, and a decoder whose branches follow
// the data then runs at twice the speed it has on data it sees once; two
// streams in turn already undo that, and four leave no trace of it.
inline constexpr std::size_t DECOMPRESSION_STREAMS = 4;

// The corpora of the decompression measurements: "text" (text_like_corpus)
// and "table" (table_like_corpus).
std::span<const Corpus> decompression_corpora() noexcept;

// The DECOMPRESSION_STREAMS plain streams of `corpus` that decompression is
// measured on, each DECOMPRESSION_CORPUS_SIZE bytes.
std::vector<std::vector<std::uint8_t>> decompression_streams(const Corpus& corpus);

}  // namespace brackenmoor_dat::bench
