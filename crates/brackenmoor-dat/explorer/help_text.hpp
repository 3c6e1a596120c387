// The help texts of brackenmoor-dat, made from the command table, and its
// version line.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include <brackenmoor_dat/version.hpp>

#include "command.hpp"

namespace brackenmoor_dat::explorer {

// The program's name as it introduces every message.
inline constexpr std::string_view PROGRAM_NAME = "brackenmoor-dat";

// The line `--version` prints, without its line break: the program's name and
// the version of the library it was compiled with, then the version of the
// library it runs with, `runtime_version` (brackenmoor_dat::version()), when
// that differs: "brackenmoor-dat 2.0.0 (library 2.1.0)".
std::string version_line(std::string_view runtime_version);

// What the program does, in a few words (the manual page's NAME line).
inline constexpr std::string_view PROGRAM_SUMMARY =
    "look inside the game's data archives (portal.dat and its kind)";

// The program's own description, shared by its help and its manual page.
std::span<const Paragraph> program_description() noexcept;

// The options of the program itself (--help, --version), as its help and
// manual page list them.
std::span<const Term> program_options() noexcept;

// What the exit statuses mean, as a sentence.
inline constexpr std::string_view EXIT_STATUS_TEXT =
    "0 on success, 1 when something failed, 2 for a usage error; diff, as cmp does, gives 1 "
    "when the archives differ and 2 on any trouble.";

// The usage line of `command` without "usage: ": the program's name, the
// command's, its operands, and "[OPTION...]" when it has options.
std::string command_synopsis(const Command& command);

// How an option is written in help and the manual page: its short names,
// its long name and its value ("-t, --type NN", "--sort id|offset").
std::string option_label(const OptionDefinition& option);

// The help text of `command`, or the program's when null; ends in a line break.
std::string help_text(const Command* command);

}  // namespace brackenmoor_dat::explorer
