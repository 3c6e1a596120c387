#include "id_text.hpp"

#include <charconv>

#include <fmt/format.h>

namespace brackenmoor_dat::explorer {

std::string format_id(std::uint32_t id) { return fmt::format("0x{:08X}", id); }

std::optional<std::uint32_t> parse_number(std::string_view text, std::uint32_t maximum) {
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = 16;
  }
  // from_chars alone would accept a leading minus sign and stop at the first
  // stray character; the whole text must be digits of the base.
  if (text.empty() || text.front() == '-') return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc{} || end != text.data() + text.size() || value > maximum) {
    return std::nullopt;
  }
  return value;
}

}  // namespace brackenmoor_dat::explorer
