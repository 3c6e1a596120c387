// FileLayout: where each file of an archive goes below a directory, shared by
// `extract` (which writes them there) and anything else that shows the files
// under their names. A file is named by its id alone, as 0x and eight
// upper-case hex digits with the extension .bin (0x30000000.bin); with the
// type layout it goes into a folder named after its type byte, the id's top
// eight bits (0x30/0x30000000.bin). No name ever leaves the directory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "command.hpp"

namespace brackenmoor_dat::explorer {

// How files are laid out below a directory; the values are the places of
// their names in FILE_LAYOUT_NAMES.
enum class FileLayout : std::uint32_t {
  // Every file directly in the directory.
  Flat = 0,
  // Every file in the folder of its type byte.
  Type = 1,
};

// The names of the layouts on the command line, in the order of FileLayout.
inline constexpr std::string_view FILE_LAYOUT_NAMES[] = {"flat", "type"};

// The option that chooses a layout: --layout flat|type, flat when not given.
extern const OptionDefinition LAYOUT_OPTION;

// The extension of every file's name.
inline constexpr std::string_view FILE_NAME_EXTENSION = ".bin";

// The name of the file of `id`: 0x30000000.bin.
std::string file_name(std::uint32_t id);

// The name of the folder of `id`'s type byte in the type layout: 0x30.
std::string type_folder_name(std::uint32_t id);

// The path of the file of `id` relative to the directory, in `layout`:
// 0x30000000.bin, or 0x30/0x30000000.bin.
std::string relative_path(std::uint32_t id, FileLayout layout);

// The id whose file is named exactly `name` (0x30000000.bin), or nothing: the
// inverse of file_name.
std::optional<std::uint32_t> id_of_file_name(std::string_view name);

// The type byte whose folder is named exactly `name` (0x30), or nothing: the
// inverse of type_folder_name.
std::optional<std::uint8_t> type_of_folder_name(std::string_view name);

// The layout an option value names (its number, as the option's choices give it).
FileLayout file_layout(std::uint32_t number) noexcept;

}  // namespace brackenmoor_dat::explorer
