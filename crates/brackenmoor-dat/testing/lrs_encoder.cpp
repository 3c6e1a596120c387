#include <brackenmoor_dat/testing/lrs_encoder.hpp>

#include <array>
#include <cstddef>

#include <brackenmoor_dat/archive_format.hpp>
#include <brackenmoor_dat/coding.hpp>

namespace brackenmoor_dat::testing {
namespace {

// Back-references reach at most 4095 bytes back (12 bits) and copy 2 to 17 bytes.
constexpr std::size_t MAXIMUM_DISTANCE = 4095;
constexpr std::size_t MINIMUM_LENGTH = 2;
constexpr std::size_t MAXIMUM_LENGTH = 17;
// Earlier positions with the same two leading bytes that a match search tries.
constexpr std::size_t SEARCH_DEPTH = 64;
constexpr std::size_t NO_POSITION = static_cast<std::size_t>(-1);

// Collects tokens into groups behind a flag byte whose bits, from 0x80 down,
// mark back-references.
class TokenWriter {
 public:
  explicit TokenWriter(std::vector<std::uint8_t>& output) noexcept : output_(output) {}

  void literal(std::uint8_t byte) {
    start_token(false);
    output_.push_back(byte);
  }

  void back_reference(std::size_t distance, std::size_t length) {
    start_token(true);
    output_.push_back(static_cast<std::uint8_t>(distance & 0xFF));
    output_.push_back(
        static_cast<std::uint8_t>(((distance >> 8) << 4) | (length - MINIMUM_LENGTH)));
  }

 private:
  void start_token(bool is_reference) {
    if (tokens_in_group_ == 8) {
      flag_position_ = output_.size();
      output_.push_back(0);
      tokens_in_group_ = 0;
    }
    if (is_reference)
      output_[flag_position_] |= static_cast<std::uint8_t>(0x80 >> tokens_in_group_);
    ++tokens_in_group_;
  }

  std::vector<std::uint8_t>& output_;
  std::size_t flag_position_ = 0;
  unsigned tokens_in_group_ = 8;
};

std::size_t pair_key(std::span<const std::uint8_t> plain, std::size_t position) {
  return (std::size_t{plain[position]} << 8) | plain[position + 1];
}

}  // namespace

std::vector<std::uint8_t> compress_lrs(std::span<const std::uint8_t> plain) {
  std::vector<std::uint8_t> output(LRS_DECLARED_SIZE_LENGTH);
  encode_fixed32(std::span<std::uint8_t, LRS_DECLARED_SIZE_LENGTH>(output.data(), output.size()),
                 static_cast<std::uint32_t>(plain.size()));
  TokenWriter writer(output);

  // Hash chains over the two bytes at each position: the latest position per
  // pair, and for each position the previous one with the same pair.
  std::vector<std::size_t> latest(1 << 16, NO_POSITION);
  std::vector<std::size_t> previous(plain.size(), NO_POSITION);
  const auto remember = [&](std::size_t position) {
    if (position + 1 >= plain.size()) return;
    const std::size_t key = pair_key(plain, position);
    previous[position] = latest[key];
    latest[key] = position;
  };

  std::size_t position = 0;
  while (position < plain.size()) {
    std::size_t best_length = 0;
    std::size_t best_distance = 0;
    if (position + MINIMUM_LENGTH <= plain.size()) {
      const std::size_t longest = std::min(MAXIMUM_LENGTH, plain.size() - position);
      std::size_t candidate = latest[pair_key(plain, position)];
      for (std::size_t tries = 0; candidate != NO_POSITION && tries < SEARCH_DEPTH; ++tries) {
        const std::size_t distance = position - candidate;
        if (distance > MAXIMUM_DISTANCE) break;
        std::size_t length = 0;
        // Overlapping copies are fine: the decoder copies one byte at a time.
        while (length < longest && plain[candidate + length] == plain[position + length]) ++length;
        if (length > best_length) {
          best_length = length;
          best_distance = distance;
          if (length == longest) break;
        }
        candidate = previous[candidate];
      }
    }
    if (best_length >= MINIMUM_LENGTH) {
      writer.back_reference(best_distance, best_length);
      for (std::size_t step = 0; step < best_length; ++step) remember(position + step);
      position += best_length;
    } else {
      writer.literal(plain[position]);
      remember(position);
      ++position;
    }
  }
  return output;
}

}  // namespace brackenmoor_dat::testing
