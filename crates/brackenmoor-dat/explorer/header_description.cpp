/*
 * Renders an archive header in two forms, aligned text lines and an ordered JSON object. Both take
 * the numbers from the same two helpers, one for those before the version string and one for the
 * number after it, and put the version string in between. A number added to a helper therefore
 * shows up in both outputs, under the same name and in the same place.
 */
#include "header_description.hpp"

#include <array>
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
    // One character comes out for each byte, so length and positions are kept: 41 00 7A gives
    // "A.z".
    text += byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '.';
  }
  return text;
}

namespace {

using NumberField = std::pair<std::string_view, std::uint32_t>;

// The header's numbers before its version string, in file order.
std::array<NumberField, 15> leading_numbers(const DatHeader& header) {
  // The size in the return type has to follow this list: an entry too many does not compile, one
  // too few leaves a nameless zero at the end.
  return {{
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
  }};
}

// The header's number after its version string, its last field.
NumberField last_number(const DatHeader& header) { return {"version_minor", header.version_minor}; }

}  // namespace

std::string header_description(const DatHeader& header) {
  const auto number_line = [](const NumberField& field) {
    // A 32-bit number has at most ten digits, so a width of 12 keeps the last column aligned.
    return fmt::format("  {:<16}{:<12}{}\n", field.first, field.second, format_id(field.second));
  };
  std::string text;
  for (const NumberField& field : leading_numbers(header)) text += number_line(field);
  // The 02X applies to each joined byte, so a zero byte still shows as 00.
  text += fmt::format("  {:<16}\"{}\"  {:02X}\n", "version_string",
                      printable_text(header.version_string), fmt::join(header.version_string, " "));
  text += number_line(last_number(header));
  return text;
}

nlohmann::ordered_json header_json(const DatHeader& header) {
  // This JSON type keeps keys as inserted, where the plain one would sort them by name.
  nlohmann::ordered_json fields = nlohmann::ordered_json::object();
  for (const auto& [name, value] : leading_numbers(header)) fields[name] = value;
  fields["version_string"] = printable_text(header.version_string);
  fields["version_string_bytes"] = header.version_string;
  const auto [name, value] = last_number(header);
  fields[name] = value;
  return fields;
}

}  // namespace brackenmoor_dat::explorer
