/*
 * Turns a file id into the name or relative path it is stored under, and reads such names back
 * into ids and type bytes. The readers first match the length and fixed parts of a name, then
 * leave its digits to upper_hex_number, so that lower-case digits or trailing text give nothing.
 * The functions share no state.
 */
#include "file_layout.hpp"

#include <fmt/format.h>

#include "id_text.hpp"

namespace brackenmoor_dat::explorer {

const OptionDefinition LAYOUT_OPTION{
    .long_name = "layout",
    .help =
        "how the files are laid out: flat, all in one directory (the default), or type, each "
        "in a folder named after its type byte (0x30/0x30000000.bin)",
    .choices = FILE_LAYOUT_NAMES};

std::string file_name(std::uint32_t id) { return format_id(id) + std::string(FILE_NAME_EXTENSION); }

// The shift leaves 0 to 255, which fits two digits; the padding keeps a leading zero, so
// 0x0A001234 gives 0x0A.
std::string type_folder_name(std::uint32_t id) { return fmt::format("0x{:02X}", id >> 24); }

std::string relative_path(std::uint32_t id, FileLayout layout) {
  if (layout == FileLayout::Flat) return file_name(id);
  return type_folder_name(id) + "/" + file_name(id);
}

namespace {

// The number that `digits`, upper-case hexadecimal digits and nothing else,
// spell; nothing for any other text.
std::optional<std::uint32_t> upper_hex_number(std::string_view digits) {
  // Callers fix the length first: eight digits are the most that 32 bits hold. "A0" goes 10, then
  // 10 * 16 + 0 = 160.
  std::uint32_t number = 0;
  for (const char digit : digits) {
    if (digit >= '0' && digit <= '9') {
      number = number * 16 + static_cast<std::uint32_t>(digit - '0');
    } else if (digit >= 'A' && digit <= 'F') {
      number = number * 16 + static_cast<std::uint32_t>(digit - 'A' + 10);
    } else {
      return std::nullopt;
    }
  }
  return number;
}

// The length of a name's hex digits: eight for a file id, two for a type byte.
constexpr std::size_t ID_DIGITS = 8;
constexpr std::size_t TYPE_DIGITS = 2;
constexpr std::string_view HEX_PREFIX = "0x";

}  // namespace

std::optional<std::uint32_t> id_of_file_name(std::string_view name) {
  // The exact length, 2 + 8 + 4 = 14, leaves just the eight digits between prefix and extension.
  if (name.size() != HEX_PREFIX.size() + ID_DIGITS + FILE_NAME_EXTENSION.size() ||
      !name.starts_with(HEX_PREFIX) || !name.ends_with(FILE_NAME_EXTENSION)) {
    return std::nullopt;
  }
  return upper_hex_number(name.substr(HEX_PREFIX.size(), ID_DIGITS));
}

std::optional<std::uint8_t> type_of_folder_name(std::string_view name) {
  if (name.size() != HEX_PREFIX.size() + TYPE_DIGITS || !name.starts_with(HEX_PREFIX)) {
    return std::nullopt;
  }
  const auto number = upper_hex_number(name.substr(HEX_PREFIX.size()));
  if (!number) return std::nullopt;
  return static_cast<std::uint8_t>(*number);
}

FileLayout file_layout(std::uint32_t number) noexcept {
  // A number that is no layout's falls back to Flat.
  return number == static_cast<std::uint32_t>(FileLayout::Type) ? FileLayout::Type
                                                                : FileLayout::Flat;
}

}  // namespace brackenmoor_dat::explorer
