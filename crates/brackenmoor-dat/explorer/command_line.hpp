// The command line of brackenmoor-dat: a subcommand word followed by its
// arguments, parsed against the subcommand's definition in the command table
// into its arguments, a request for help or the version, or a usage error.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "arguments.hpp"
#include "command.hpp"

namespace brackenmoor_dat::explorer {

// `--help`, `-h` or `help [SUBCOMMAND]`: the program's help (no command), or a command's.
struct HelpRequest {
  const Command* command = nullptr;

  friend bool operator==(const HelpRequest&, const HelpRequest&) = default;
};

// `--version`.
struct VersionRequest {
  friend bool operator==(const VersionRequest&, const VersionRequest&) = default;
};

// A command to run, with its arguments.
struct CommandInvocation {
  const Command* command = nullptr;
  Arguments arguments;
};

// What the command line asks for.
using Invocation = std::variant<HelpRequest, VersionRequest, CommandInvocation>;

// A command line that cannot be run: the message, and the command whose help
// the user should read (null: the program's).
struct UsageError {
  const Command* command = nullptr;
  std::string message;

  friend bool operator==(const UsageError&, const UsageError&) = default;
};

// Parses the arguments that follow the program's name against the command
// table. Options may come before, between or after the operands; `--` ends the
// options; a long option takes its value as `--name VALUE` or `--name=VALUE`,
// a short one as `-o DIR` or `-oDIR`; short flags do not bundle. An option of
// Repetition::Once given twice is a usage error; the values of an accumulating
// one add up. `-h` or `--help` anywhere before `--` asks for the command's
// help, whatever else is wrong. The result holds views of `arguments`, which
// must outlive it. Usage errors: no subcommand, an unknown subcommand or
// option, a missing or unexpected operand, a missing, unwanted or invalid
// value, an option given twice, and whatever the command's own check finds.
std::expected<Invocation, UsageError> parse_command_line(
    std::span<const std::string_view> arguments);

// The name an option goes by in messages: "--" and its long name.
std::string option_display_name(const OptionDefinition& option);

}  // namespace brackenmoor_dat::explorer
