// The command table: every subcommand of brackenmoor-dat, in the order the
// program's help lists them. Each is defined in a file of its own
// (NAME_command.cpp defines NAME_COMMAND); the table is made at build time from
// the list `explorer_commands` in this directory's CMakeLists.txt, so adding a
// command is one new file and one name in that list.
#pragma once

#include <span>
#include <string_view>

#include "command.hpp"

namespace brackenmoor_dat::explorer {

// Every command, in the order of the list.
std::span<const Command* const> command_table() noexcept;

// The command called `name` on the command line, or null.
const Command* find_command(std::string_view name) noexcept;

}  // namespace brackenmoor_dat::explorer
