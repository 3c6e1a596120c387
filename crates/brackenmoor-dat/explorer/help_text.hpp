// The help texts of brackenmoor-dat and its version line.
#pragma once

#include <optional>
#include <string_view>

#include <brackenmoor_dat/version.hpp>

#include "command_line.hpp"

namespace brackenmoor_dat::explorer {

// The program's name as it introduces every message.
inline constexpr std::string_view PROGRAM_NAME = "brackenmoor-dat";

// The line `--version` prints, without its line break.
inline constexpr std::string_view VERSION_LINE = "brackenmoor-dat " BRACKENMOOR_DAT_VERSION_STRING;

// The help text of `subcommand`, or the program's when none; ends in a line break.
std::string_view help_text(std::optional<Subcommand> subcommand) noexcept;

}  // namespace brackenmoor_dat::explorer
