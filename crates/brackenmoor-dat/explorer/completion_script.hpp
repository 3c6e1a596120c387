// The bash completion script of brackenmoor-dat, made from its command table:
// it completes the subcommands, each one's options, the values of options
// that take a fixed set, and file and directory names where an operand or an
// option's value names one.
#pragma once

#include <string>

namespace brackenmoor_dat::explorer {

// The script, to be sourced by bash (bash-completion loads it from
// share/bash-completion/completions/brackenmoor-dat); it defines the function
// _brackenmoor_dat and registers it for brackenmoor-dat.
std::string explorer_completion_script();

}  // namespace brackenmoor_dat::explorer
