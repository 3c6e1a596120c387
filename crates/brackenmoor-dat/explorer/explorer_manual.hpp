// The manual page of brackenmoor-dat (section 1), made from its command table
// and the texts of its help, so that every command and option the program
// parses is documented there exactly as in --help.
#pragma once

#include <string>

namespace brackenmoor_dat::explorer {

// The page's roff source (the man macros): NAME, SYNOPSIS with one line per
// command, DESCRIPTION, COMMANDS with each command's synopsis, description
// and options, OPTIONS of the program itself, EXIT STATUS and SEE ALSO.
std::string explorer_manual_page();

}  // namespace brackenmoor_dat::explorer
