/*
 * Reads a file id from text, giving its number or one shared message that shows the accepted
 * forms. The check runs the same parse and drops the number, so the two cannot disagree about a
 * text.
 */
#include "common_options.hpp"

#include <fmt/format.h>

#include "id_text.hpp"

namespace brackenmoor_dat::explorer {

std::string invalid_id_message(std::string_view text) {
  return fmt::format("invalid file id '{}' (give it in hex with 0x, as 0x30000000, or in decimal)",
                     text);
}

std::expected<std::uint32_t, std::string> parse_file_id(std::string_view text) {
  const auto id = parse_number(text);
  if (!id) return std::unexpected(invalid_id_message(text));
  return *id;
}

std::expected<void, std::string> check_file_id(std::string_view text) {
  if (auto id = parse_file_id(text); !id) return std::unexpected(std::move(id).error());
  return {};
}

}  // namespace brackenmoor_dat::explorer
