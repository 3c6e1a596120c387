#include <check_runner/debug_format.hpp>

#include <cmath>

namespace check_runner {
namespace {

// Appends `character` to `out`, escaped for a literal delimited by `quote`.
void append_escaped(std::string& out, char character, char quote) {
  switch (character) {
    case '\\': out += "\\\\"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\0': out += "\\0"; return;
    default: break;
  }
  if (character == quote) {
    out += '\\';
    out += character;
    return;
  }
  const auto byte = static_cast<unsigned char>(character);
  if (byte < 0x20 || byte == 0x7F) {
    out += fmt::format("\\u{{{:x}}}", byte);
    return;
  }
  out += character;
}

}  // namespace

std::string debug_quote(std::string_view text) {
  std::string quoted = "\"";
  for (const char character : text) {
    append_escaped(quoted, character, '"');
  }
  quoted += '"';
  return quoted;
}

std::string debug_quote_character(char character) {
  std::string quoted = "'";
  append_escaped(quoted, character, '\'');
  quoted += '\'';
  return quoted;
}

namespace detail {

std::string debug_floating(double value) {
  std::string text = fmt::format("{}", value);
  if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) {
    text += ".0";
  }
  return text;
}

}  // namespace detail
}  // namespace check_runner
