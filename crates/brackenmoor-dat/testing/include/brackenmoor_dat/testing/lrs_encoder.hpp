// A greedy LZ encoder that writes LRS streams, the inverse of
// brackenmoor_dat::utils::decompress_lrs.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace brackenmoor_dat::testing {

// `plain` as an LRS stream: the 4-byte little-endian size, then groups of a
// flag byte (most significant bit first) and up to eight tokens, each a literal
// or a back-reference of distance 1 to 4095 and length 2 to 17. Deterministic.
// `plain` must be shorter than 4 GiB.
std::vector<std::uint8_t> compress_lrs(std::span<const std::uint8_t> plain);

}  // namespace brackenmoor_dat::testing
