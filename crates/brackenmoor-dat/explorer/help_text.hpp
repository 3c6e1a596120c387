// The help texts of brackenmoor-dat and its version line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <brackenmoor_dat/version.hpp>

#include "command_line.hpp"

namespace brackenmoor_dat::explorer {

// The program's name as it introduces every message.
inline constexpr std::string_view PROGRAM_NAME = "brackenmoor-dat";

// The line `--version` prints, without its line break: the program's name and
// the version of the library it was compiled with, then the version of the
// library it runs with, `runtime_version` (brackenmoor_dat::version()), when
// that differs: "brackenmoor-dat 2.0.0 (library 2.1.0)".
std::string version_line(std::string_view runtime_version);

// The help text of `subcommand`, or the program's when none; ends in a line break.
std::string_view help_text(std::optional<Subcommand> subcommand) noexcept;

}  // namespace brackenmoor_dat::explorer
