// Fuzz target: decompress_lrs on arbitrary bytes. Besides staying in bounds,
// the decoder must be consistent with itself: it works forwards and never
// looks ahead, so cutting the stream short or declaring a smaller size must
// give a prefix of the full output.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <brackenmoor_dat/coding.hpp>
#include <brackenmoor_dat/utils.hpp>

#include "fuzz_check.hpp"

namespace {

// True when `prefix` is the start of `whole`.
bool starts_with(std::span<const std::uint8_t> whole, std::span<const std::uint8_t> prefix) {
  return prefix.size() <= whole.size() && std::ranges::equal(prefix, whole.first(prefix.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using brackenmoor_dat::fuzz::require;
  using brackenmoor_dat::utils::decompress_lrs;
  const std::span<const std::uint8_t> input(data, size);

  const std::vector<std::uint8_t> plain = decompress_lrs(input);
  if (input.size() < 4) {
    require(std::ranges::equal(plain, input), "input shorter than 4 bytes comes back unchanged");
    return 0;
  }
  const std::uint32_t declared_size = brackenmoor_dat::decode_fixed32(input.first<4>());
  require(plain.size() <= declared_size, "output stays within the declared size");

  // The stream cut in the middle decodes to a prefix of the whole output.
  const std::size_t token_count = input.size() - 4;
  const std::vector<std::uint8_t> from_cut = decompress_lrs(input.first(4 + token_count / 2));
  require(starts_with(plain, from_cut), "a stream cut short decodes to a prefix");

  // Declaring half of what was produced gives exactly that much of it.
  std::vector<std::uint8_t> smaller(input.begin(), input.end());
  const auto smaller_size = static_cast<std::uint32_t>(plain.size() / 2);
  brackenmoor_dat::encode_fixed32(std::span<std::uint8_t, 4>(smaller.data(), 4), smaller_size);
  require(std::ranges::equal(decompress_lrs(smaller), std::span(plain).first(smaller_size)),
          "a smaller declared size gives that prefix of the output");
  return 0;
}
