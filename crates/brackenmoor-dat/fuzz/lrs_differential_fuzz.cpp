// Fuzz target: the library's decompress_lrs, with each way of decoding whole
// groups that this machine runs, against the plain reference decoder on
// arbitrary bytes; the outputs must be identical.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include <brackenmoor_dat/internal/lrs_decoder.hpp>
#include <brackenmoor_dat/testing/reference_lrs_decoder.hpp>
#include <brackenmoor_dat/utils.hpp>

#include "fuzz_check.hpp"

namespace {

// Says where `production` first differs from `reference`, when it does.
void report_difference(const char* decoder, const std::vector<std::uint8_t>& production,
                       const std::vector<std::uint8_t>& reference) {
  if (production == reference) return;
  std::size_t first_difference = 0;
  while (first_difference < production.size() && first_difference < reference.size() &&
         production[first_difference] == reference[first_difference]) {
    ++first_difference;
  }
  std::fprintf(stderr, "%s gave %zu bytes, the reference %zu; first difference at %zu\n", decoder,
               production.size(), reference.size(), first_difference);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  const auto reference = brackenmoor_dat::testing::reference_decompress_lrs(input);
  const auto production = brackenmoor_dat::utils::decompress_lrs(input);
  report_difference("decompress_lrs", production, reference);
  brackenmoor_dat::fuzz::require(production == reference,
                                 "decompress_lrs agrees with the reference decoder");
  for (const auto decoding : brackenmoor_dat::available_lrs_group_decodings()) {
    const auto decoded = brackenmoor_dat::decode_lrs(input, decoding);
    report_difference("decode_lrs", decoded, reference);
    brackenmoor_dat::fuzz::require(decoded == reference,
                                   "every group decoding agrees with the reference decoder");
  }
  return 0;
}
