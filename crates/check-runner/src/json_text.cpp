/*
 * Builds a JSON string literal by first turning the bytes into valid UTF-8 and then escaping them
 * one at a time.
 */
#include "json_text.hpp"

#include <fmt/format.h>

#include <text_escaping/text_escaping.hpp>

namespace check_runner {

std::string json_string(std::string_view bytes) {
  const std::string text = text_escaping::utf8_lossy(bytes);
  std::string literal = "\"";
  literal.reserve(text.size() + 2);
  for (const char character : text) {
    switch (character) {
      case '"': literal += "\\\""; break;
      case '\\': literal += "\\\\"; break;
      case '\b': literal += "\\b"; break;
      case '\t': literal += "\\t"; break;
      case '\n': literal += "\\n"; break;
      case '\f': literal += "\\f"; break;
      case '\r': literal += "\\r"; break;
      default: {
        const auto byte = static_cast<unsigned char>(character);
        if (byte < 0x20 || byte == 0x7F) {
          literal += fmt::format("\\u{:04x}", byte);
        } else {
          literal += character;
        }
      }
    }
  }
  literal += '"';
  return literal;
}

}  // namespace check_runner
