// The options and operands that several commands share, defined once so that
// each reads and documents the same way wherever it appears.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "command.hpp"

namespace brackenmoor_dat::explorer {

// The archive a command reads: a regular file.
inline constexpr OperandDefinition ARCHIVE_OPERAND{.name = "ARCHIVE"};

// A command's one required operand, the archive.
inline constexpr OperandDefinition ARCHIVE_OPERANDS[] = {ARCHIVE_OPERAND};

// The message for `text` when it is not a file id.
std::string invalid_id_message(std::string_view text);

// A file id given in hex with 0x or in decimal: its number, or invalid_id_message.
std::expected<std::uint32_t, std::string> parse_file_id(std::string_view text);

// parse_file_id as an operand check.
std::expected<void, std::string> check_file_id(std::string_view text);

}  // namespace brackenmoor_dat::explorer
