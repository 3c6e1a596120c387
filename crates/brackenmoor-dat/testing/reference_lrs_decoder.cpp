/*
 * Decodes a stream of a four-byte size followed by groups of one flag byte and up to eight tokens,
 * each a literal byte or a two-byte copy from earlier output. Decoding ends at the declared size,
 * at an end marker or when input runs out. Whatever was decoded by then is returned, with no sign
 * that it fell short.
 */
#include <brackenmoor_dat/testing/reference_lrs_decoder.hpp>

#include <cstddef>

namespace brackenmoor_dat::testing {

std::vector<std::uint8_t> reference_decompress_lrs(std::span<const std::uint8_t> stored) {
  // Shorter than the size field: nothing to decode.
  if (stored.size() < 4) return std::vector<std::uint8_t>(stored.begin(), stored.end());

  // Bytes 0 to 3: the declared size, little-endian.
  const std::uint64_t declared_size = std::uint64_t{stored[0]} | (std::uint64_t{stored[1]} << 8) |
                                      (std::uint64_t{stored[2]} << 16) |
                                      (std::uint64_t{stored[3]} << 24);
  std::vector<std::uint8_t> output;
  if (declared_size == 0) return output;

  // The token stream is everything after the size.
  const std::span<const std::uint8_t> stream = stored.subspan(4);
  if (stream.empty()) return output;

  std::size_t read_position = 0;
  unsigned flag_byte = 0;
  unsigned mask = 0;
  while (true) {
    // This read needs no bounds check of its own: the stream starts non-empty, and the last check
    // of each round leaves the loop once no byte remains.
    if (mask == 0) {
      flag_byte = stream[read_position];
      read_position = read_position + 1;
      mask = 0x80;
    }

    if ((flag_byte & mask) != 0) {
      // Back-reference: two bytes A and B.
      if (read_position + 1 >= stream.size()) break;
      const unsigned a = stream[read_position];
      const unsigned b = stream[read_position + 1];
      // The distance has 12 bits, so it reaches 4095, and the length runs from 2 to 17. A = 0x01
      // with B = 0x0F means distance 1, length 17.
      const std::size_t distance = a + 256 * (b >> 4);
      const std::size_t length = (b & 0x0F) + 2;
      if (distance == 0) break;   // end marker
      if (output.empty()) break;  // nothing to copy from
      read_position = read_position + 2;
      // Copying byte by byte lets a copy read what it has just written: after 'a', distance 1 and
      // length 4 give "aaaaa".
      for (std::size_t copied = 0; copied < length; copied = copied + 1) {
        if (output.size() == declared_size) break;
        std::size_t source = 0;
        if (distance <= output.size()) source = output.size() - distance;
        const std::uint8_t byte = output[source];
        output.push_back(byte);
      }
      if (output.size() == declared_size) break;
    } else {
      // Literal: one byte.
      if (read_position >= stream.size()) break;
      output.push_back(stream[read_position]);
      read_position = read_position + 1;
      if (output.size() == declared_size) break;
    }

    mask = mask >> 1;
    if (read_position >= stream.size()) break;
  }
  return output;
}

}  // namespace brackenmoor_dat::testing
