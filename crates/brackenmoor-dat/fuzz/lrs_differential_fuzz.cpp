// Fuzz target: the library's decompress_lrs against the plain reference
// decoder on arbitrary bytes; the two outputs must be identical.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include <brackenmoor_dat/testing/reference_lrs_decoder.hpp>
#include <brackenmoor_dat/utils.hpp>

#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  const auto production = brackenmoor_dat::utils::decompress_lrs(input);
  const auto reference = brackenmoor_dat::testing::reference_decompress_lrs(input);
  // The details are printed first because require aborts on a mismatch and its message carries no
  // sizes or positions.
  if (production != reference) {
    std::size_t first_difference = 0;
    // Stops at the end of the shorter output, so if one is a prefix of the other the position is
    // the shorter length: 10 bytes against 7 with the same start gives 7.
    while (first_difference < production.size() && first_difference < reference.size() &&
           production[first_difference] == reference[first_difference]) {
      ++first_difference;
    }
    std::fprintf(stderr,
                 "decompress_lrs gave %zu bytes, the reference %zu; first difference at %zu\n",
                 production.size(), reference.size(), first_difference);
  }
  brackenmoor_dat::fuzz::require(production == reference,
                                 "decompress_lrs agrees with the reference decoder");
  return 0;
}
