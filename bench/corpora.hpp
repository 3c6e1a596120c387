// Plain inputs for the decompression benchmarks, generated from a seed so
// every codec and every run sees the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brackenmoor_dat::bench {

// `size` bytes of text: sentences of words drawn with a skewed frequency from
// a fixed vocabulary, with punctuation, numbers and line breaks.
std::vector<std::uint8_t> text_like_corpus(std::size_t size, std::uint64_t seed);

// `size` bytes of a table of 32-byte little-endian rows, as game data tables
// are stored: a running row number, enumeration codes, small counts, values
// drawn from short lists, flag words and padding.
std::vector<std::uint8_t> table_like_corpus(std::size_t size, std::uint64_t seed);

}  // namespace brackenmoor_dat::bench
