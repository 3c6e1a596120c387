// LrsDecoder: the LRS token loop that decompress_lrs and decompress_lrs_checked
// share. Whole groups are decoded fast while none can run out of tokens or
// of output, then the rest token by token with every bound checked; either
// part may end early, and the state says where.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace brackenmoor_dat {

// A flag byte governs this many tokens, its bits used from 0x80 down.
inline constexpr unsigned LRS_GROUP_TOKENS = 8;
// A back-reference copies its second byte's low four bits plus this many bytes.
inline constexpr std::size_t LRS_MINIMUM_MATCH = 2;
inline constexpr std::size_t LRS_MAXIMUM_MATCH = 0x0F + LRS_MINIMUM_MATCH;
// The longest distance: once this many bytes are produced, no back-reference
// can reach before the start of the output.
inline constexpr std::size_t LRS_MAXIMUM_DISTANCE = 0xFFF;
// The most a group takes and gives: one flag byte and eight two-byte
// back-references of the longest length.
inline constexpr std::size_t LRS_GROUP_INPUT = 1 + LRS_GROUP_TOKENS * 2;
inline constexpr std::size_t LRS_GROUP_OUTPUT = LRS_GROUP_TOKENS * LRS_MAXIMUM_MATCH;

// The distance of a back-reference whose two bytes are `low` and `high`: `low`
// as bits 0 to 7, the high four bits of `high` as bits 8 to 11.
constexpr std::size_t reference_distance(std::uint8_t low, std::uint8_t high) noexcept {
  return std::size_t{low} | (std::size_t{high} & 0xF0) << 4;
}

// The length of a back-reference whose second byte is `high`: 2 to 17.
constexpr std::size_t reference_length(std::uint8_t high) noexcept {
  return (std::size_t{high} & 0x0F) + LRS_MINIMUM_MATCH;
}

// How whole groups are decoded while they stay in bounds. Every way gives
// the same bytes and stops at the same token.
enum class LrsGroupDecoding {
  // Token by token, each token on its own branch: a literal, a short copy or
  // a long one. Fast where the processor predicts which comes next.
  Portable,
  // Eight tokens at once: their lengths, positions and sources worked out in
  // vector lanes, then copied without a branch on the kind of token (x86-64
  // processors with SSSE3). Holds its speed on data whose literals and
  // back-references follow no pattern.
  Vector,
};

// The group decodings this build and processor can run, the fastest first.
std::span<const LrsGroupDecoding> available_lrs_group_decodings() noexcept;

// Decoding state: the token stream and the read position in it, the output
// buffer (sized to the most the stream may produce) and the count produced,
// and the flag byte in use with the bit of the next token (mask 0: the next
// byte is a flag byte).
struct LrsDecoder {
  std::span<const std::uint8_t> tokens;
  std::size_t position = 0;
  std::span<std::uint8_t> output;
  std::size_t produced = 0;
  unsigned flags = 0;
  unsigned mask = 0;

  // Decodes whole groups with `decoding` (one of available_lrs_group_decodings())
  // while a group can neither run out of tokens nor reach the end of the
  // output, and while every back-reference points into the output produced.
  // Starts at a group's start (mask 0); stops before the first token it does
  // not take, at a group's start or within it. May write past the output
  // produced, within the output buffer.
  void decode_in_bounds(LrsGroupDecoding decoding) noexcept;

  // Decodes the rest of the stream token by token, checking every bound,
  // until the tokens run out, the output is full, or a back-reference has
  // distance 0 or comes while nothing is produced.
  void decode_exactly() noexcept;
};

// The size of the buffer that decode_lrs_into fills from `stored`: the
// stored size when it is too short to declare one, 0 when it declares 0 or
// has no tokens, else the smaller of what it declares and what its tokens
// can produce (utils::most_lrs_plain_size).
std::size_t lrs_output_limit(std::span<const std::uint8_t> stored) noexcept;

// decode_lrs into `output`, of exactly lrs_output_limit(stored) bytes:
// returns how many of them it produced, the file being the first that many.
std::size_t decode_lrs_into(std::span<const std::uint8_t> stored, std::span<std::uint8_t> output,
                            LrsGroupDecoding decoding) noexcept;

// The whole of decompress_lrs, its whole groups decoded with `decoding` (one
// of available_lrs_group_decodings()); decompress_lrs uses the fastest.
// Throws std::bad_alloc when the output cannot be allocated.
std::vector<std::uint8_t> decode_lrs(std::span<const std::uint8_t> stored,
                                     LrsGroupDecoding decoding);

}  // namespace brackenmoor_dat
