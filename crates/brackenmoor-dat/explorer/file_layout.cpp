#include "file_layout.hpp"

#include <fmt/format.h>

#include "id_text.hpp"

namespace brackenmoor_dat::explorer {

const OptionDefinition LAYOUT_OPTION{
    .long_name = "layout",
    .help = "how the files are laid out: flat, all in one directory (the default), or type, each "
            "in a folder named after its type byte (0x30/0x30000000.bin)",
    .choices = FILE_LAYOUT_NAMES};

std::string file_name(std::uint32_t id) {
  return format_id(id) + std::string(FILE_NAME_EXTENSION);
}

std::string type_folder_name(std::uint32_t id) { return fmt::format("0x{:02X}", id >> 24); }

std::string relative_path(std::uint32_t id, FileLayout layout) {
  if (layout == FileLayout::Flat) return file_name(id);
  return type_folder_name(id) + "/" + file_name(id);
}

FileLayout file_layout(std::uint32_t number) noexcept {
  return number == static_cast<std::uint32_t>(FileLayout::Type) ? FileLayout::Type
                                                                 : FileLayout::Flat;
}

}  // namespace brackenmoor_dat::explorer
