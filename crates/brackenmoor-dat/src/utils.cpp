#include <brackenmoor_dat/utils.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <string>

#include <brackenmoor_dat/archive_format.hpp>
#include <brackenmoor_dat/coding.hpp>

#include <brackenmoor_dat/internal/portal_dat_choice.hpp>

#ifndef BRACKENMOOR_DAT_FALLBACK_PORTAL_DAT
#error "BRACKENMOOR_DAT_FALLBACK_PORTAL_DAT must name the portal archive's fallback location"
#endif

namespace brackenmoor_dat::utils {
namespace {

// The pattern expansion of short back-references works on the bytes of a
// 64-bit word, lowest address in the lowest byte.
static_assert(std::endian::native == std::endian::little,
              "the LRS decoder's short-distance copies assume a little-endian machine");

// A flag byte governs this many tokens, its bits used from 0x80 down.
constexpr unsigned LRS_GROUP_TOKENS = 8;
// A back-reference's distance is its low byte plus the high four bits of its
// second byte; its length is the second byte's low four bits plus this.
constexpr std::size_t LRS_MINIMUM_MATCH = 2;
constexpr std::size_t LRS_MAXIMUM_MATCH = 0x0F + LRS_MINIMUM_MATCH;
// The most a group can take and give: one flag byte and eight two-byte
// back-references of the longest length.
constexpr std::size_t LRS_GROUP_INPUT = 1 + LRS_GROUP_TOKENS * 2;
constexpr std::size_t LRS_GROUP_OUTPUT = LRS_GROUP_TOKENS * LRS_MAXIMUM_MATCH;
// Bytes moved by one word load or store.
constexpr std::size_t WORD_SIZE = 8;
// A chunked back-reference copy writes up to this many bytes from its start,
// past its own length; the bytes beyond are overwritten by later tokens or cut
// off at the end.
constexpr std::size_t LRS_CHUNKED_COPY_REACH = 3 * WORD_SIZE;
// How far past its start a group decoded with chunked copies may write:
// seven back-references of the longest length, then one chunked copy.
constexpr std::size_t LRS_FAST_GROUP_OUTPUT_REACH =
    (LRS_GROUP_TOKENS - 1) * LRS_MAXIMUM_MATCH + LRS_CHUNKED_COPY_REACH;
// For a distance below a word, the largest multiple of the distance that fits
// in a word: the step at which a word of the repeating pattern is stored.
constexpr std::array<std::uint8_t, WORD_SIZE> PATTERN_STEPS = {0, 8, 8, 6, 8, 5, 6, 7};

// The distance of a back-reference whose two bytes are `low` and `high`: `low`
// as bits 0 to 7, the high four bits of `high` as bits 8 to 11.
constexpr std::size_t reference_distance(std::uint8_t low, std::uint8_t high) noexcept {
  return std::size_t{low} | (std::size_t{high} & 0xF0) << 4;
}

// The length of a back-reference whose second byte is `high`: 2 to 17.
constexpr std::size_t reference_length(std::uint8_t high) noexcept {
  return (std::size_t{high} & 0x0F) + LRS_MINIMUM_MATCH;
}

std::uint64_t load_word(const std::uint8_t* from) noexcept {
  std::uint64_t word;
  std::memcpy(&word, from, sizeof word);
  return word;
}

void store_word(std::uint8_t* to, std::uint64_t word) noexcept {
  std::memcpy(to, &word, sizeof word);
}

// Appends a back-reference of `distance` (16 to the output produced so far)
// at `to`: writes its LRS_MAXIMUM_MATCH bytes and up to
// LRS_CHUNKED_COPY_REACH in all, which the caller must have room for.
void copy_back_reference_far(std::uint8_t* to, std::size_t distance) noexcept {
  const std::uint8_t* from = to - distance;
  // Source and destination of the first 16 bytes do not overlap; the 17th
  // byte's source lies in the output before it.
  std::memcpy(to, from, 16);
  to[16] = from[16];
}

// Appends a back-reference of `distance` (1 to 15, at most the output
// produced so far) at `to`: writes the next LRS_MAXIMUM_MATCH bytes of the
// repeating pattern, and possibly more, up to LRS_CHUNKED_COPY_REACH bytes,
// which the caller must have room for. Every byte read lies before the byte
// it produces.
void copy_back_reference_near(std::uint8_t* to, std::size_t distance) noexcept {
  const std::uint8_t* from = to - distance;
  if (distance >= 8) {
    // Each 8-byte chunk reads only bytes already in place.
    store_word(to, load_word(from));
    store_word(to + 8, load_word(from + 8));
    to[16] = from[16];
  } else {
    // The last `distance` bytes repeat: spread them over a word, then store
    // that word at steps of the largest multiple of the distance within it.
    // The load reaches past the output produced so far; those bytes are masked off.
    std::uint64_t pattern = load_word(from) & ((std::uint64_t{1} << (8 * distance)) - 1);
    for (std::size_t width = distance; width < 8; width *= 2) pattern |= pattern << (8 * width);
    const std::size_t step = PATTERN_STEPS[distance];
    store_word(to, pattern);
    store_word(to + step, pattern);
    store_word(to + 2 * step, pattern);
  }
}

// Appends the token under one flag bit while decoding in bounds: a literal
// byte, or a back-reference into the output produced, by chunked copies.
// Advances `at` past the token and `count` past its output and returns true;
// returns false, moving neither, for the end marker and for a distance beyond
// the output produced. The caller guarantees two bytes of tokens at `at` and
// LRS_CHUNKED_COPY_REACH bytes of room at `count`.
[[gnu::always_inline]] inline bool decode_token_in_bounds(bool is_reference,
                                                          const std::uint8_t* input,
                                                          std::size_t& at, std::uint8_t* out,
                                                          std::size_t& count) noexcept {
  if (!is_reference) {
    out[count++] = input[at++];
    return true;
  }
  const std::uint8_t high = input[at + 1];
  const std::size_t distance = reference_distance(input[at], high);
  if (distance < 16 || distance > count) [[unlikely]] {
    if (distance - 1 >= count) return false;
    copy_back_reference_near(out + count, distance);
  } else {
    copy_back_reference_far(out + count, distance);
  }
  count += reference_length(high);
  at += 2;
  return true;
}

// Decoding state: the token stream and the read position in it, the output
// buffer (sized to the most the stream may produce) and the count produced,
// and the flag byte in use with the bit of the next token (0: the next byte
// is a flag byte).
struct LrsDecoder {
  std::span<const std::uint8_t> tokens;
  std::size_t position = 0;
  std::span<std::uint8_t> output;
  std::size_t produced = 0;
  unsigned flags = 0;
  unsigned mask = 0;

  // Decodes whole groups with chunked copies while a group can neither run
  // out of tokens nor reach the end of the output, and while every
  // back-reference points into the output produced. Stops before the first
  // token it does not take, at a group's start or within it.
  void decode_in_bounds() noexcept {
    const std::uint8_t* const input = tokens.data();
    const std::size_t input_size = tokens.size();
    std::uint8_t* const out = output.data();
    const std::size_t output_size = output.size();
    std::size_t at = position;
    std::size_t count = produced;
    while (input_size - at >= LRS_GROUP_INPUT &&
           output_size - count >= LRS_FAST_GROUP_OUTPUT_REACH) {
      const unsigned group_flags = input[at++];
      const auto token = [&](unsigned bit) {
        return decode_token_in_bounds((group_flags & bit) != 0, input, at, out, count);
      };
      // Token by token rather than in a loop: each token's branches then
      // have their own place in the code and are predicted apart, which
      // matters on groups that mix literals and back-references.
      unsigned stopped_at = 0;
      if (!token(0x80))
        stopped_at = 0x80;
      else if (!token(0x40))
        stopped_at = 0x40;
      else if (!token(0x20))
        stopped_at = 0x20;
      else if (!token(0x10))
        stopped_at = 0x10;
      else if (!token(0x08))
        stopped_at = 0x08;
      else if (!token(0x04))
        stopped_at = 0x04;
      else if (!token(0x02))
        stopped_at = 0x02;
      else if (!token(0x01))
        stopped_at = 0x01;
      if (stopped_at != 0) {
        flags = group_flags;
        mask = stopped_at;
        break;
      }
    }
    position = at;
    produced = count;
  }

  // Appends up to `length` bytes, one at a time, each from `distance` bytes
  // back or from position 0 while the distance reaches before the start;
  // stops when the output is full.
  void copy_back_reference_exact(std::size_t distance, std::size_t length) noexcept {
    for (std::size_t copied = 0; copied < length && produced < output.size(); ++copied) {
      const std::size_t source = distance <= produced ? produced - distance : 0;
      output[produced] = output[source];
      ++produced;
    }
  }

  // Decodes the rest of the stream token by token, checking every bound.
  void decode_exactly() noexcept {
    while (true) {
      if (mask == 0) {
        if (position >= tokens.size() || produced >= output.size()) return;
        flags = tokens[position++];
        mask = 0x80;
      }
      if ((flags & mask) != 0) {
        if (position + 1 >= tokens.size()) return;
        const std::size_t distance = reference_distance(tokens[position], tokens[position + 1]);
        const std::size_t length = reference_length(tokens[position + 1]);
        // Distance 0 is the end marker; a reference into an empty output
        // has nothing to copy and ends decoding as well.
        if (distance == 0 || produced == 0) return;
        position += 2;
        copy_back_reference_exact(distance, length);
      } else {
        if (position >= tokens.size()) return;
        output[produced++] = tokens[position++];
      }
      if (produced >= output.size() || position >= tokens.size()) return;
      mask >>= 1;
    }
  }
};

}  // namespace

std::optional<std::uint32_t> lrs_declared_size(std::span<const std::uint8_t> stored) noexcept {
  if (stored.size() < LRS_DECLARED_SIZE_LENGTH) return std::nullopt;
  return decode_fixed32(stored.first<LRS_DECLARED_SIZE_LENGTH>());
}

std::uint64_t most_lrs_plain_size(std::uint64_t stored_size) noexcept {
  if (stored_size < LRS_DECLARED_SIZE_LENGTH) return stored_size;
  const std::uint64_t token_bytes = stored_size - LRS_DECLARED_SIZE_LENGTH;
  if (token_bytes == 0) return 0;
  return (token_bytes / LRS_GROUP_INPUT + 1) * LRS_GROUP_OUTPUT;
}

std::vector<std::uint8_t> decompress_lrs(std::span<const std::uint8_t> stored) {
  const std::optional<std::uint32_t> declared_size = lrs_declared_size(stored);
  if (!declared_size) return {stored.begin(), stored.end()};
  const std::span<const std::uint8_t> tokens = stored.subspan(LRS_DECLARED_SIZE_LENGTH);
  if (*declared_size == 0 || tokens.empty()) return {};

  // Size the output to no more than the stream could produce, so a damaged
  // size cannot commit gigabytes; output never goes past it, and what is not
  // produced is cut off at the end.
  const auto limit = static_cast<std::size_t>(
      std::min<std::uint64_t>(*declared_size, most_lrs_plain_size(stored.size())));
  std::vector<std::uint8_t> output(limit);
  LrsDecoder decoder{.tokens = tokens, .output = output};
  decoder.decode_in_bounds();
  decoder.decode_exactly();
  output.resize(decoder.produced);
  return output;
}

std::expected<std::vector<std::uint8_t>, DatError> decompress_lrs_checked(
    std::uint32_t file_id, std::span<const std::uint8_t> stored) {
  std::vector<std::uint8_t> plain = decompress_lrs(stored);
  const std::optional<std::uint32_t> declared_size = lrs_declared_size(stored);
  if (!declared_size || plain.size() == *declared_size) return plain;
  return std::unexpected(DatError::DecompressionFailed{
      .file_id = file_id, .declared_size = *declared_size, .produced_size = plain.size()});
}

std::filesystem::path fallback_portal_dat_path() {
  return std::filesystem::path(BRACKENMOOR_DAT_FALLBACK_PORTAL_DAT);
}

std::optional<std::filesystem::path> get_portal_dat_path() {
  const std::string variable(PORTAL_DAT_VARIABLE);
  return choose_portal_dat_path(std::getenv(variable.c_str()), fallback_portal_dat_path());
}

}  // namespace brackenmoor_dat::utils
