// The command line of brackenmoor-dat: a subcommand word followed by
// its arguments, parsed into the options of one subcommand, a request for help
// or the version, or a usage error.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace brackenmoor_dat::explorer {

// The subcommands, in the order the program's help lists them.
enum class Subcommand { Info, List, Cat, Extract, Verify, CombatManeuverTable };

// The word that selects `subcommand` on the command line ("ls" for List).
std::string_view subcommand_name(Subcommand subcommand) noexcept;

// `info ARCHIVE [--exact]`.
struct InfoOptions {
  std::string archive;
  // Decompress every compressed file to total the plain sizes, instead of
  // reading each one's declared size.
  bool exact_plain_size = false;

  friend bool operator==(const InfoOptions&, const InfoOptions&) = default;
};

// `ls ARCHIVE [--type 0xNN] [--json]`.
struct ListOptions {
  std::string archive;
  // Keep only ids whose bits 24-31 hold this byte.
  std::optional<std::uint8_t> type_byte;
  bool json = false;

  friend bool operator==(const ListOptions&, const ListOptions&) = default;
};

// `cat ARCHIVE ID [--force]`.
struct CatOptions {
  std::string archive;
  std::uint32_t id = 0;
  // Write even when standard output is a terminal.
  bool force = false;

  friend bool operator==(const CatOptions&, const CatOptions&) = default;
};

// `extract ARCHIVE [ID...] -o DIR [--all]`: either ids or --all.
struct ExtractOptions {
  std::string archive;
  // The ids to extract, each once, in the order first given.
  std::vector<std::uint32_t> ids;
  bool all = false;
  std::string output_directory;

  friend bool operator==(const ExtractOptions&, const ExtractOptions&) = default;
};

// `verify ARCHIVE [--json]`.
struct VerifyOptions {
  std::string archive;
  bool json = false;

  friend bool operator==(const VerifyOptions&, const VerifyOptions&) = default;
};

// `cmt ARCHIVE [--json] [--stance NAME|ID]`.
struct CombatManeuverTableOptions {
  std::string archive;
  bool json = false;
  // Keep only the rows of this stance (a motion command id).
  std::optional<std::uint32_t> stance;

  friend bool operator==(const CombatManeuverTableOptions&,
                         const CombatManeuverTableOptions&) = default;
};

// `--help`, `-h` or `help [SUBCOMMAND]`: the program's help, or a subcommand's.
struct HelpRequest {
  std::optional<Subcommand> subcommand;

  friend bool operator==(const HelpRequest&, const HelpRequest&) = default;
};

// `--version`.
struct VersionRequest {
  friend bool operator==(const VersionRequest&, const VersionRequest&) = default;
};

// What the command line asks for.
using Invocation = std::variant<HelpRequest, VersionRequest, InfoOptions, ListOptions, CatOptions,
                                ExtractOptions, VerifyOptions, CombatManeuverTableOptions>;

// A command line that cannot be run: the message, and the subcommand whose
// help the user should read (none: the program's).
struct UsageError {
  std::optional<Subcommand> subcommand;
  std::string message;

  friend bool operator==(const UsageError&, const UsageError&) = default;
};

// Parses the arguments that follow the program's name. Options may come
// before, between or after the operands; `--` ends the options; a long option
// takes its value as `--name VALUE` or `--name=VALUE`, a short one as `-o DIR`
// or `-oDIR`. A repeated option keeps its last value.
std::expected<Invocation, UsageError> parse_command_line(
    std::span<const std::string_view> arguments);

}  // namespace brackenmoor_dat::explorer
