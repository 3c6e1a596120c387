/*
 * Lays out an archive header as aligned text lines. Fifteen numbers run through one table, then
 * the version string and version_minor follow by hand, because the string between them needs its
 * own format.
 */
#include "header_description.hpp"

#include <cstdint>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "id_text.hpp"

namespace brackenmoor_dat::explorer {

std::string printable_text(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (const std::uint8_t byte : bytes) {
    // Each byte gives exactly one character: 0x41 becomes A, 0x00 and 0x7F become dots.
    text += byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '.';
  }
  return text;
}

std::string header_description(const DatHeader& header) {
  const std::pair<std::string_view, std::uint32_t> numbers[] = {
      {"magic", header.magic},
      {"block_size", header.block_size},
      {"file_size", header.file_size},
      {"dataset", header.dataset},
      {"subset", header.subset},
      {"free_head", header.free_head},
      {"free_tail", header.free_tail},
      {"free_count", header.free_count},
      {"root_offset", header.root_offset},
      {"new_lru", header.new_lru},
      {"old_lru", header.old_lru},
      {"use_lru", header.use_lru},
      {"master_map_id", header.master_map_id},
      {"engine_version", header.engine_version},
      {"game_version", header.game_version},
  };
  // The third column starts after 2 + 16 + 12 characters; a 32-bit number has at most 10 digits,
  // so it cannot push the column out of line.
  const auto number_line = [](std::string_view name, std::uint32_t value) {
    return fmt::format("  {:<16}{:<12}{}\n", name, value, format_id(value));
  };
  std::string text;
  for (const auto& [name, value] : numbers) text += number_line(name, value);
  // The 02X applies to each joined byte, so 4 and 31 print as 04 1F.
  text += fmt::format("  {:<16}\"{}\"  {:02X}\n", "version_string",
                      printable_text(header.version_string), fmt::join(header.version_string, " "));
  text += number_line("version_minor", header.version_minor);
  return text;
}

}  // namespace brackenmoor_dat::explorer
