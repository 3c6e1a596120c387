/*
 * Turns texts, characters and floating-point numbers into debug text, with quoting and escaping
 * left to text_escaping.
 */
#include <check_runner/debug_format.hpp>

#include <cmath>

#include <text_escaping/text_escaping.hpp>

namespace check_runner {

std::string debug_quote(std::string_view text) { return text_escaping::debug_quoted(text, '"'); }

std::string debug_quote_character(char character) {
  return text_escaping::debug_quoted(std::string_view(&character, 1), '\'');
}

namespace detail {

std::string debug_floating(double value) {
  std::string text = fmt::format("{}", value);
  // fmt writes 1.0 as "1", which becomes "1.0" here; "1e+100", "inf" and "nan" stay as they are.
  if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) {
    text += ".0";
  }
  return text;
}

}  // namespace detail
}  // namespace check_runner
