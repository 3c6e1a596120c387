#include <brackenmoor_dat/internal/lrs_decoder.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>

#include <brackenmoor_dat/archive_format.hpp>
#include <brackenmoor_dat/utils.hpp>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#define BRACKENMOOR_DAT_LRS_VECTOR_GROUPS 1
#endif

namespace brackenmoor_dat {
namespace {

// The pattern expansion of short back-references works on the bytes of a
// 64-bit word, lowest address in the lowest byte.
static_assert(std::endian::native == std::endian::little,
              "the LRS decoder's short-distance copies assume a little-endian machine");

// Bytes moved by one word load or store.
constexpr std::size_t WORD_SIZE = 8;
// A chunked back-reference copy writes up to this many bytes from its start,
// past its own length; the bytes beyond are overwritten by later tokens or cut
// off at the end.
constexpr std::size_t LRS_CHUNKED_COPY_REACH = 3 * WORD_SIZE;
// How far past its start a group decoded token by token may write: seven
// back-references of the longest length, then one chunked copy.
constexpr std::size_t LRS_FAST_GROUP_OUTPUT_REACH =
    (LRS_GROUP_TOKENS - 1) * LRS_MAXIMUM_MATCH + LRS_CHUNKED_COPY_REACH;
// For a distance below a word, the largest multiple of the distance that fits
// in a word: the step at which a word of the repeating pattern is stored.
constexpr std::array<std::uint8_t, WORD_SIZE> PATTERN_STEPS = {0, 8, 8, 6, 8, 5, 6, 7};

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

// Whole groups token by token (LrsGroupDecoding::Portable).
void decode_groups_by_token(LrsDecoder& decoder) noexcept {
  const std::uint8_t* const input = decoder.tokens.data();
  const std::size_t input_size = decoder.tokens.size();
  std::uint8_t* const out = decoder.output.data();
  const std::size_t output_size = decoder.output.size();
  std::size_t at = decoder.position;
  std::size_t count = decoder.produced;
  while (input_size - at >= LRS_GROUP_INPUT && output_size - count >= LRS_FAST_GROUP_OUTPUT_REACH) {
    const unsigned group_flags = input[at++];
    const auto token = [&](unsigned bit) {
      return decode_token_in_bounds((group_flags & bit) != 0, input, at, out, count);
    };
    // Token by token rather than in a loop: each token's branches then
    // have their own place in the code and are predicted apart, which
    // matters on groups that mix literals and back-references.
    unsigned stopped_at = 0;
    const auto take = [&](unsigned bit) {
      if (token(bit)) return true;
      stopped_at = bit;
      return false;
    };
    static_cast<void>(take(0x80) && take(0x40) && take(0x20) && take(0x10) && take(0x08) &&
                      take(0x04) && take(0x02) && take(0x01));
    if (stopped_at != 0) {
      decoder.flags = group_flags;
      decoder.mask = stopped_at;
      break;
    }
  }
  decoder.position = at;
  decoder.produced = count;
}

#if BRACKENMOOR_DAT_LRS_VECTOR_GROUPS

// 16 bytes, aligned for a vector load.
struct alignas(16) VectorBytes {
  std::array<std::uint8_t, 16> bytes;
};

// For each flag byte, the shuffle that gathers a group's tokens from its 16
// bytes after the flag byte into eight 16-bit lanes, token k in lane k: a
// literal's byte (and the byte after it), a back-reference's two bytes.
constexpr std::array<VectorBytes, 256> TOKEN_GATHERS = [] {
  std::array<VectorBytes, 256> gathers{};
  for (unsigned flags = 0; flags < 256; ++flags) {
    unsigned offset = 0;
    for (unsigned token = 0; token < LRS_GROUP_TOKENS; ++token) {
      gathers[flags].bytes[2 * token] = static_cast<std::uint8_t>(offset);
      gathers[flags].bytes[2 * token + 1] = static_cast<std::uint8_t>(offset + 1);
      offset += (flags & (0x80U >> token)) != 0 ? 2 : 1;
    }
  }
  return gathers;
}();

// For each flag byte, its eight bits as 16-bit lanes, token k in lane k: all
// ones for a back-reference, zero for a literal.
constexpr std::array<VectorBytes, 256> REFERENCE_LANES = [] {
  std::array<VectorBytes, 256> lanes{};
  for (unsigned flags = 0; flags < 256; ++flags) {
    for (unsigned token = 0; token < LRS_GROUP_TOKENS; ++token) {
      const std::uint8_t lane = (flags & (0x80U >> token)) != 0 ? 0xFF : 0x00;
      lanes[flags].bytes[2 * token] = lane;
      lanes[flags].bytes[2 * token + 1] = lane;
    }
  }
  return lanes;
}();

// The bytes a group takes, flag byte included, by flag byte.
constexpr std::array<std::uint8_t, 256> GROUP_LENGTHS = [] {
  std::array<std::uint8_t, 256> lengths{};
  for (unsigned flags = 0; flags < 256; ++flags) {
    lengths[flags] = static_cast<std::uint8_t>(1 + LRS_GROUP_TOKENS + std::popcount(flags));
  }
  return lengths;
}();

// The shuffle that makes 16 bytes of a back-reference of distance d from the
// 16 bytes that start d bytes back, at index min(d, 16): byte j is byte j mod
// d, so a distance below 16 repeats its pattern as copying one byte at a time
// would; index 16 keeps all 16 bytes.
constexpr std::size_t REPEAT_INDEXES = 17;
constexpr std::array<VectorBytes, REPEAT_INDEXES> REPEATS = [] {
  std::array<VectorBytes, REPEAT_INDEXES> repeats{};
  for (unsigned distance = 1; distance < REPEAT_INDEXES; ++distance) {
    for (unsigned byte = 0; byte < 16; ++byte) {
      repeats[distance].bytes[byte] = static_cast<std::uint8_t>(byte % distance);
    }
  }
  return repeats;
}();

// A group decoded from vector lanes reads the 16 bytes after its flag byte,
// and 16 bytes from each of its literals, which lie at most 15 bytes after
// the flag byte: this many bytes from the flag byte.
constexpr std::size_t LRS_VECTOR_GROUP_INPUT_REACH = 1 + 15 + 16;
// It writes 16 bytes from each token's start, the last at most seven longest
// back-references in, and the 17th byte of a longest back-reference: never
// past the most a group gives.
constexpr std::size_t LRS_VECTOR_GROUP_OUTPUT_REACH = LRS_GROUP_OUTPUT;
// Whole groups eight tokens at a time (LrsGroupDecoding::Vector). For each
// group, vector lanes give every token's length, output offset, source and
// repeat shuffle; each token then copies 16 bytes from its source (a literal
// from the stream, a back-reference from the output) through its shuffle,
// and a back-reference of 17 bytes adds its last one. The copies overlap, in
// order, so each token's bytes past its length are overwritten by the next.
// A group with the end marker or a distance beyond the output produced is
// left whole to decode_exactly.
[[gnu::target("ssse3")]] void decode_groups_from_lanes(LrsDecoder& decoder) noexcept {
  const std::uint8_t* const input = decoder.tokens.data();
  const std::size_t input_size = decoder.tokens.size();
  std::uint8_t* const out = decoder.output.data();
  const std::size_t output_size = decoder.output.size();
  std::size_t at = decoder.position;
  std::size_t count = decoder.produced;
  const __m128i low_byte = _mm_set1_epi16(0x00FF);
  const __m128i distance_high_bits = _mm_set1_epi16(0x0F00);
  const __m128i length_code = _mm_set1_epi16(0x000F);
  const __m128i one = _mm_set1_epi16(1);
  const __m128i whole_copy = _mm_set1_epi16(16);
  const __m128i longest = _mm_set1_epi16(static_cast<short>(LRS_MAXIMUM_MATCH));
  const auto* const repeats = reinterpret_cast<const std::uint8_t*>(REPEATS.data());
  while (input_size - at >= LRS_VECTOR_GROUP_INPUT_REACH &&
         output_size - count >= LRS_VECTOR_GROUP_OUTPUT_REACH) {
    const unsigned group_flags = input[at];
    const std::uint8_t* const group = input + at + 1;
    const __m128i gather =
        _mm_load_si128(reinterpret_cast<const __m128i*>(&TOKEN_GATHERS[group_flags]));
    const __m128i token_words =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(group)), gather);
    const __m128i is_reference =
        _mm_load_si128(reinterpret_cast<const __m128i*>(&REFERENCE_LANES[group_flags]));
    // A literal gives 1 byte, a back-reference 2 to 17.
    const __m128i lengths = _mm_add_epi16(
        _mm_and_si128(
            _mm_add_epi16(_mm_and_si128(_mm_srli_epi16(token_words, 8), length_code), one),
            is_reference),
        one);
    // Running sums of the lengths: each token's end, then its start.
    __m128i ends = _mm_add_epi16(lengths, _mm_slli_si128(lengths, 2));
    ends = _mm_add_epi16(ends, _mm_slli_si128(ends, 4));
    ends = _mm_add_epi16(ends, _mm_slli_si128(ends, 8));
    const __m128i starts = _mm_sub_epi16(ends, lengths);
    const __m128i distances =
        _mm_or_si128(_mm_and_si128(token_words, low_byte),
                     _mm_and_si128(_mm_srli_epi16(token_words, 4), distance_high_bits));
    // The end marker, and a distance beyond the output produced before the
    // token, stop the group; output positions below the longest distance fit
    // a 16-bit lane.
    __m128i stops = _mm_cmpeq_epi16(distances, _mm_setzero_si128());
    if (count < LRS_MAXIMUM_DISTANCE) [[unlikely]] {
      const __m128i produced_before =
          _mm_add_epi16(_mm_set1_epi16(static_cast<short>(count)), starts);
      stops = _mm_or_si128(stops, _mm_cmpgt_epi16(distances, produced_before));
    }
    if (_mm_movemask_epi8(_mm_and_si128(is_reference, stops)) != 0) break;
    // A literal's source is its byte in the group, a back-reference's lies
    // its distance before its start; a literal copies its 16 bytes whole.
    const __m128i sources =
        _mm_or_si128(_mm_and_si128(is_reference, _mm_sub_epi16(starts, distances)),
                     _mm_andnot_si128(is_reference, _mm_and_si128(gather, low_byte)));
    const __m128i copy_distances = _mm_or_si128(_mm_and_si128(is_reference, distances),
                                                _mm_andnot_si128(is_reference, whole_copy));
    const __m128i repeat_offsets = _mm_slli_epi16(_mm_min_epi16(copy_distances, whole_copy), 4);
    const unsigned longest_tokens =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(lengths, longest)));
    alignas(16) std::array<std::int16_t, LRS_GROUP_TOKENS> start_at;
    alignas(16) std::array<std::int16_t, LRS_GROUP_TOKENS> source_at;
    alignas(16) std::array<std::int16_t, LRS_GROUP_TOKENS> repeat_at;
    alignas(16) std::array<std::int16_t, LRS_GROUP_TOKENS> distance_of;
    _mm_store_si128(reinterpret_cast<__m128i*>(start_at.data()), starts);
    _mm_store_si128(reinterpret_cast<__m128i*>(source_at.data()), sources);
    _mm_store_si128(reinterpret_cast<__m128i*>(repeat_at.data()), repeat_offsets);
    _mm_store_si128(reinterpret_cast<__m128i*>(distance_of.data()), distances);
    std::uint8_t* const group_out = out + count;
#pragma GCC unroll 8
    for (unsigned token = 0; token < LRS_GROUP_TOKENS; ++token) {
      const std::uint8_t* const base = (group_flags & (0x80U >> token)) != 0 ? group_out : group;
      std::uint8_t* const to = group_out + static_cast<std::uint16_t>(start_at[token]);
      const __m128i bytes = _mm_shuffle_epi8(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + source_at[token])),
          _mm_load_si128(reinterpret_cast<const __m128i*>(
              repeats + static_cast<std::uint16_t>(repeat_at[token]))));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes);
      if ((longest_tokens & (1U << (2 * token))) != 0) [[unlikely]] {
        to[16] = to[16 - distance_of[token]];
      }
    }
    count += static_cast<std::uint16_t>(_mm_extract_epi16(ends, 7));
    at += GROUP_LENGTHS[group_flags];
  }
  decoder.position = at;
  decoder.produced = count;
}

// Whether the processor has SSSE3, asked once, when first needed.
// (__builtin_cpu_supports would link the compiler runtime's processor probe,
// which runs at the start of every process that links the library: in a
// virtual machine, where each CPUID instruction traps, it was measured at
// about 35 microseconds of every start.)
bool processor_has_ssse3() noexcept {
  static const bool has = [] {
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_SSSE3) != 0;
  }();
  return has;
}

#endif

}  // namespace

std::span<const LrsGroupDecoding> available_lrs_group_decodings() noexcept {
  static constexpr LrsGroupDecoding PORTABLE_ONLY[] = {LrsGroupDecoding::Portable};
#if BRACKENMOOR_DAT_LRS_VECTOR_GROUPS
  static constexpr LrsGroupDecoding BOTH[] = {LrsGroupDecoding::Vector, LrsGroupDecoding::Portable};
  if (processor_has_ssse3()) return BOTH;
#endif
  return PORTABLE_ONLY;
}

void LrsDecoder::decode_in_bounds(LrsGroupDecoding decoding) noexcept {
#if BRACKENMOOR_DAT_LRS_VECTOR_GROUPS
  if (decoding == LrsGroupDecoding::Vector) {
    decode_groups_from_lanes(*this);
    return;
  }
#endif
  static_cast<void>(decoding);
  decode_groups_by_token(*this);
}

void LrsDecoder::decode_exactly() noexcept {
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
      // Up to `length` bytes, one at a time, each from `distance` bytes back
      // or from position 0 while the distance reaches before the start.
      for (std::size_t copied = 0; copied < length && produced < output.size(); ++copied) {
        const std::size_t source = distance <= produced ? produced - distance : 0;
        output[produced] = output[source];
        ++produced;
      }
    } else {
      if (position >= tokens.size()) return;
      output[produced++] = tokens[position++];
    }
    if (produced >= output.size() || position >= tokens.size()) return;
    mask >>= 1;
  }
}

std::size_t lrs_output_limit(std::span<const std::uint8_t> stored) noexcept {
  const std::optional<std::uint32_t> declared_size = utils::lrs_declared_size(stored);
  if (!declared_size) return stored.size();
  // No more than the stream could produce, so a damaged size cannot commit
  // gigabytes.
  return static_cast<std::size_t>(
      std::min<std::uint64_t>(*declared_size, utils::most_lrs_plain_size(stored.size())));
}

std::size_t decode_lrs_into(std::span<const std::uint8_t> stored, std::span<std::uint8_t> output,
                            LrsGroupDecoding decoding) noexcept {
  if (!utils::lrs_declared_size(stored)) {
    std::ranges::copy(stored, output.begin());
    return stored.size();
  }
  const std::span<const std::uint8_t> tokens = stored.subspan(LRS_DECLARED_SIZE_LENGTH);
  if (output.empty() || tokens.empty()) return 0;
  // Output never goes past its end, and what is not produced is cut off.
  LrsDecoder decoder{.tokens = tokens, .output = output};
  decoder.decode_in_bounds(decoding);
  decoder.decode_exactly();
  return decoder.produced;
}

std::vector<std::uint8_t> decode_lrs(std::span<const std::uint8_t> stored,
                                     LrsGroupDecoding decoding) {
  std::vector<std::uint8_t> output(lrs_output_limit(stored));
  output.resize(decode_lrs_into(stored, output, decoding));
  return output;
}

}  // namespace brackenmoor_dat
