/*
 * Checks, repairs and quotes byte strings. Validation and lossy decoding both step through the
 * input with sequence_length, one stopping at the first invalid sequence and the other replacing
 * it and going on. Quoting works byte by byte and does not check the encoding.
 */
#include <text_escaping/text_escaping.hpp>

#include <cstddef>
#include <cstdint>

#include <fmt/format.h>

namespace text_escaping {
namespace {

constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence starting at `position`, or 0
// when it is invalid; `*valid_prefix` receives the length of the longest
// prefix that could still have begun a valid sequence (at least 1).
std::size_t sequence_length(std::string_view bytes, std::size_t position,
                            std::size_t* valid_prefix) noexcept {
  const auto byte_at = [&](std::size_t index) { return static_cast<std::uint8_t>(bytes[index]); };
  const std::uint8_t lead = byte_at(position);
  *valid_prefix = 1;
  if (lead < 0x80) return 1;

  std::size_t length = 0;
  // Just the second byte's range depends on the lead; later bytes are always 0x80 to 0xBF.
  std::uint8_t second_low = 0x80;
  std::uint8_t second_high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) second_low = 0xA0;   // no overlong forms
    if (lead == 0xED) second_high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) second_low = 0x90;   // no overlong forms
    if (lead == 0xF4) second_high = 0x8F;  // nothing above U+10FFFF
  } else {
    // Stray continuation bytes, 0xC0, 0xC1 and 0xF5 upwards cannot start a sequence, so the prefix
    // stays 1.
    return 0;
  }

  for (std::size_t index = 1; index < length; ++index) {
    // Input that ends inside a sequence is invalid, with the bytes accepted so far as its prefix.
    if (position + index >= bytes.size()) return 0;
    const std::uint8_t next = byte_at(position + index);
    const std::uint8_t low = index == 1 ? second_low : 0x80;
    const std::uint8_t high = index == 1 ? second_high : 0xBF;
    if (next < low || next > high) return 0;
    *valid_prefix = index + 1;
  }
  return length;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) noexcept {
  std::size_t position = 0;
  while (position < bytes.size()) {
    std::size_t valid_prefix = 0;
    const std::size_t length = sequence_length(bytes, position, &valid_prefix);
    if (length == 0) return false;
    position += length;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string result;
  result.reserve(bytes.size());
  std::size_t position = 0;
  while (position < bytes.size()) {
    std::size_t valid_prefix = 0;
    const std::size_t length = sequence_length(bytes, position, &valid_prefix);
    if (length == 0) {
      result += REPLACEMENT_CHARACTER;
      // The prefix is at least 1, so the loop always advances. For E2 82 41 it is 2: one
      // replacement covers E2 82, and 41 is then read afresh as "A".
      position += valid_prefix;
    } else {
      result += bytes.substr(position, length);
      position += length;
    }
  }
  return result;
}

std::string debug_quoted(std::string_view text, char quote) {
  std::string quoted(1, quote);
  for (const char character : text) {
    switch (character) {
      case '\\': quoted += "\\\\"; continue;
      case '\n': quoted += "\\n"; continue;
      case '\r': quoted += "\\r"; continue;
      case '\t': quoted += "\\t"; continue;
      case '\0': quoted += "\\0"; continue;
      default: break;
    }
    // Where char is signed, bytes from 0x80 up would be negative and pass the control-byte test
    // below, so the comparison uses the unsigned value.
    const auto byte = static_cast<std::uint8_t>(character);
    if (character == quote) {
      quoted += '\\';
      quoted += character;
    } else if (byte < 0x20 || byte == 0x7F) {
      quoted += fmt::format("\\u{{{:x}}}", byte);
    } else {
      quoted += character;
    }
  }
  quoted += quote;
  return quoted;
}

}  // namespace text_escaping
