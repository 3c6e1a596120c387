/*
 * Turns the program's arguments into one Invocation or a UsageError, without touching any archive.
 * parse_command_line settles the general requests first, then finds the subcommand, sorts the
 * remaining arguments against that subcommand's option table, checks the operand count and lets
 * the matching parse function build the options. That order matters: the parse functions index
 * operands without a check of their own, relying on check_operands. The sorted arguments are views
 * into the caller's text, and the parse functions copy the texts they keep into strings.
 */
#include "command_line.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

#include "id_text.hpp"
#include "motion_command_id.hpp"

namespace brackenmoor_dat::explorer {

namespace {

// find_subcommand searches this list, so an enumerator left out of it cannot be reached from the
// command line even if the switches below handle it.
constexpr std::array<Subcommand, 6> SUBCOMMANDS{
    Subcommand::Info,    Subcommand::List,   Subcommand::Cat,
    Subcommand::Extract, Subcommand::Verify, Subcommand::CombatManeuverTable};

// Compares against subcommand_name, which keeps the accepted spelling and the shown one the same.
std::optional<Subcommand> find_subcommand(std::string_view name) {
  for (const Subcommand subcommand : SUBCOMMANDS) {
    if (subcommand_name(subcommand) == name) return subcommand;
  }
  return std::nullopt;
}

// An option a subcommand accepts: its long name (without "--"), its short
// letter (0 for none) and whether it takes a value.
struct OptionDefinition {
  std::string_view long_name;
  char short_name = 0;
  bool takes_value = false;
};

// A subcommand's arguments sorted into operands and options.
struct SplitArguments {
  std::vector<std::string_view> operands;
  // (long name, value) in command-line order; flags have an empty value.
  std::vector<std::pair<std::string_view, std::string_view>> options;

  bool has(std::string_view name) const {
    return std::ranges::any_of(options, [&](const auto& option) { return option.first == name; });
  }

  // The value the option was last given, if it was given.
  std::optional<std::string_view> last_value(std::string_view name) const {
    // Each match overwrites the earlier one, so in "-t 1 -t 2" the value is 2; an option given an
    // empty value still counts as given.
    std::optional<std::string_view> value;
    for (const auto& option : options) {
      if (option.first == name) value = option.second;
    }
    return value;
  }
};

// True when `-h` or `--help` appears among the options (before any `--`).
bool asks_for_help(std::span<const std::string_view> arguments) {
  for (const std::string_view argument : arguments) {
    // After "--" a "-h" is an operand, so the scan must stop here. It knows nothing of option
    // values: in "-o -h" the "-h" still asks for help.
    if (argument == "--") return false;
    if (argument == "-h" || argument == "--help") return true;
  }
  return false;
}

// Sorts `arguments` into operands and the options of `definitions`; the message of
// the first argument that fits no option.
std::expected<SplitArguments, std::string> split_arguments(
    std::span<const std::string_view> arguments, std::span<const OptionDefinition> definitions) {
  SplitArguments split;
  bool options_ended = false;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string_view argument = arguments[index];
    // A lone "-" counts as an operand, so what goes on from here has at least one character after
    // its dash and name.front() below is defined for short options.
    if (options_ended || argument == "-" || !argument.starts_with('-')) {
      split.operands.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    const bool is_long = argument.starts_with("--");
    // Splits the spelling: "--type=0x30" gives name "type" and attached "0x30", and "-t0x30" gives
    // "t" and "0x30". In a short option everything after the letter is the value, so "-t=5"
    // attaches "=5".
    std::string_view name = is_long ? argument.substr(2) : argument.substr(1, 1);
    std::optional<std::string_view> attached;
    if (is_long) {
      if (const auto equals = name.find('='); equals != std::string_view::npos) {
        attached = name.substr(equals + 1);
        name = name.substr(0, equals);
      }
    } else if (argument.size() > 2) {
      attached = argument.substr(2);
    }
    const auto definition =
        std::ranges::find_if(definitions, [&](const OptionDefinition& candidate) {
          return is_long ? candidate.long_name == name
                         : candidate.short_name != 0 && name.front() == candidate.short_name;
        });
    // Flags cannot be bundled: in "-ao" the "a" is a flag with text attached, so the whole
    // argument is reported as unknown. A long flag with a value, such as "--all=x", passes on to
    // the more exact message below.
    if (definition == definitions.end() || (!is_long && attached && !definition->takes_value)) {
      return std::unexpected(fmt::format("unknown option '{}'", argument));
    }
    const std::string shown = is_long ? fmt::format("--{}", name) : fmt::format("-{}", name);
    if (!definition->takes_value) {
      // attached is tested for presence, not content, so "--all=" is refused too.
      if (attached) return std::unexpected(fmt::format("option '{}' takes no value", shown));
      split.options.emplace_back(definition->long_name, std::string_view{});
      continue;
    }
    if (!attached) {
      if (index + 1 == arguments.size()) {
        return std::unexpected(fmt::format("option '{}' needs a value", shown));
      }
      // Takes the next argument whatever it looks like, even one that begins with a dash, and
      // advances index so that it is not sorted a second time.
      attached = arguments[++index];
    }
    // Stores the long name from the definition even when the short letter was typed; has and
    // last_value look options up by it.
    split.options.emplace_back(definition->long_name, *attached);
  }
  return split;
}

std::string invalid_id_message(std::string_view text) {
  return fmt::format("invalid file id '{}' (give it in hex with 0x, as 0x30000000, or in decimal)",
                     text);
}

// The operands a subcommand takes, by name in order; `more_allowed` lets
// further operands follow the named ones.
struct OperandRule {
  std::span<const std::string_view> names;
  bool more_allowed = false;
};

// The rule holds a span of names, so the arrays have static storage; ordinary local arrays would
// be gone by the time the rule is used.
OperandRule operand_rule(Subcommand subcommand) {
  static constexpr std::array<std::string_view, 1> archive{"ARCHIVE"};
  static constexpr std::array<std::string_view, 2> archive_and_id{"ARCHIVE", "ID"};
  if (subcommand == Subcommand::Cat) return {archive_and_id};
  return {archive, subcommand == Subcommand::Extract};
}

std::expected<void, std::string> check_operands(const SplitArguments& split,
                                                const OperandRule& rule) {
  // The operand count indexes the first missing name: "cat a.dat" has 1 operand, names[1] is "ID",
  // and the message is "missing ID".
  if (split.operands.size() < rule.names.size()) {
    return std::unexpected(fmt::format("missing {}", rule.names[split.operands.size()]));
  }
  // names.size() is likewise the index of the first surplus operand.
  if (!rule.more_allowed && split.operands.size() > rule.names.size()) {
    return std::unexpected(
        fmt::format("unexpected argument '{}'", split.operands[rule.names.size()]));
  }
  return {};
}

std::expected<Invocation, std::string> parse_info(const SplitArguments& split) {
  return InfoOptions{.archive = std::string(split.operands[0]),
                     .exact_plain_size = split.has("exact")};
}

std::expected<Invocation, std::string> parse_list(const SplitArguments& split) {
  ListOptions options;
  options.archive = std::string(split.operands[0]);
  options.json = split.has("json");
  if (const auto type = split.last_value("type")) {
    const auto byte = parse_number(*type, 0xFF);
    if (!byte) {
      return std::unexpected(fmt::format(
          "invalid type '{}' (give the id's top byte, 0x00 to 0xFF, as 0x30 or 48)", *type));
    }
    // The limit 0xFF passed to parse_number lets the cast to one byte lose nothing.
    options.type_byte = static_cast<std::uint8_t>(*byte);
  }
  return options;
}

std::expected<Invocation, std::string> parse_cat(const SplitArguments& split) {
  const auto id = parse_number(split.operands[1]);
  if (!id) return std::unexpected(invalid_id_message(split.operands[1]));
  return CatOptions{
      .archive = std::string(split.operands[0]), .id = *id, .force = split.has("force")};
}

std::expected<Invocation, std::string> parse_extract(const SplitArguments& split) {
  ExtractOptions options;
  options.archive = std::string(split.operands[0]);
  options.all = split.has("all");
  // Skips the archive operand, which check_operands has made sure exists.
  for (const std::string_view text : std::span(split.operands).subspan(1)) {
    const auto id = parse_number(text);
    if (!id) return std::unexpected(invalid_id_message(text));
    // Compares numbers, not spellings, so "0x10 16 0x11" keeps 16 and 17, in the order first
    // given.
    if (std::ranges::find(options.ids, *id) == options.ids.end()) options.ids.push_back(*id);
  }
  if (options.all && !options.ids.empty()) {
    return std::unexpected(std::string("give file ids or --all, not both"));
  }
  if (!options.all && options.ids.empty()) {
    return std::unexpected(std::string("give the ids of the files to extract, or --all"));
  }
  const auto output = split.last_value("output");
  // An empty directory, from "--output=" for instance, is treated like a missing one.
  if (!output || output->empty()) {
    return std::unexpected(std::string("missing -o DIR, the directory to extract into"));
  }
  options.output_directory = std::string(*output);
  return options;
}

std::expected<Invocation, std::string> parse_verify(const SplitArguments& split) {
  return VerifyOptions{.archive = std::string(split.operands[0]), .json = split.has("json")};
}

std::expected<Invocation, std::string> parse_combat_maneuver_table(const SplitArguments& split) {
  CombatManeuverTableOptions options;
  options.archive = std::string(split.operands[0]);
  options.json = split.has("json");
  if (const auto stance = split.last_value("stance")) {
    // Names begin with a letter, so a text that reads as a number is an id.
    options.stance = parse_number(*stance);
    // The name lookup runs only when the number parse failed, so an id without a name, such as
    // 0x80000099, is accepted.
    if (!options.stance) options.stance = motion_command_id(*stance);
    if (!options.stance) {
      return std::unexpected(fmt::format(
          "unknown stance '{}' (give a motion command name, as SwordShieldCombat, or an id, "
          "as 0x80000040)",
          *stance));
    }
  }
  return options;
}

constexpr OptionDefinition JSON_OPTION{"json"};

// The returned spans point to static tables, and the long names in them must match the strings the
// parse functions ask for, since a mismatch would make an accepted option go unnoticed.
std::span<const OptionDefinition> option_definitions(Subcommand subcommand) {
  static constexpr std::array<OptionDefinition, 1> info{{{"exact"}}};
  static constexpr std::array<OptionDefinition, 2> list{{{"type", 't', true}, JSON_OPTION}};
  static constexpr std::array<OptionDefinition, 1> cat{{{"force", 'f'}}};
  static constexpr std::array<OptionDefinition, 2> extract{{{"output", 'o', true}, {"all", 'a'}}};
  static constexpr std::array<OptionDefinition, 1> verify{{JSON_OPTION}};
  static constexpr std::array<OptionDefinition, 2> table{{JSON_OPTION, {"stance", 's', true}}};
  switch (subcommand) {
    case Subcommand::Info: return info;
    case Subcommand::List: return list;
    case Subcommand::Cat: return cat;
    case Subcommand::Extract: return extract;
    case Subcommand::Verify: return verify;
    case Subcommand::CombatManeuverTable: return table;
  }
  return {};
}

std::expected<Invocation, std::string> parse_subcommand(Subcommand subcommand,
                                                        const SplitArguments& split) {
  if (auto counted = check_operands(split, operand_rule(subcommand)); !counted) {
    return std::unexpected(counted.error());
  }
  switch (subcommand) {
    case Subcommand::Info: return parse_info(split);
    case Subcommand::List: return parse_list(split);
    case Subcommand::Cat: return parse_cat(split);
    case Subcommand::Extract: return parse_extract(split);
    case Subcommand::Verify: return parse_verify(split);
    case Subcommand::CombatManeuverTable: return parse_combat_maneuver_table(split);
  }
  return std::unexpected(std::string("unknown subcommand"));
}

// Topics are not sorted into options, so "help -x" reports an unknown subcommand, and "help cat"
// asks for the same help as "cat --help".
std::expected<Invocation, UsageError> parse_help_topic(std::span<const std::string_view> topics) {
  if (topics.empty()) return HelpRequest{};
  if (topics.size() > 1) {
    return std::unexpected(UsageError{{}, fmt::format("unexpected argument '{}'", topics[1])});
  }
  const auto subcommand = find_subcommand(topics[0]);
  if (!subcommand) {
    return std::unexpected(UsageError{{}, fmt::format("unknown subcommand '{}'", topics[0])});
  }
  return HelpRequest{subcommand};
}

}  // namespace

std::string_view subcommand_name(Subcommand subcommand) noexcept {
  switch (subcommand) {
    case Subcommand::Info: return "info";
    case Subcommand::List: return "ls";
    case Subcommand::Cat: return "cat";
    case Subcommand::Extract: return "extract";
    case Subcommand::Verify: return "verify";
    case Subcommand::CombatManeuverTable: return "cmt";
  }
  return "?";
}

std::expected<Invocation, UsageError> parse_command_line(
    std::span<const std::string_view> arguments) {
  if (arguments.empty()) return std::unexpected(UsageError{{}, "no subcommand given"});
  const std::string_view first = arguments[0];
  const auto rest = arguments.subspan(1);
  if (first == "-h" || first == "--help") return HelpRequest{};
  if (first == "--version") return VersionRequest{};
  if (first == "help") return parse_help_topic(rest);
  if (first.starts_with('-')) {
    return std::unexpected(UsageError{{}, fmt::format("unknown option '{}'", first)});
  }
  const auto subcommand = find_subcommand(first);
  if (!subcommand) {
    return std::unexpected(UsageError{{}, fmt::format("unknown subcommand '{}'", first)});
  }
  // Comes before the arguments are sorted, so help is given even when another option is wrong or
  // an operand is missing.
  if (asks_for_help(rest)) return HelpRequest{subcommand};
  auto split = split_arguments(rest, option_definitions(*subcommand));
  // Errors from here on name the subcommand, unlike the ones above, which leave it empty.
  if (!split) return std::unexpected(UsageError{subcommand, split.error()});
  auto invocation = parse_subcommand(*subcommand, *split);
  if (!invocation) return std::unexpected(UsageError{subcommand, invocation.error()});
  return *invocation;
}

}  // namespace brackenmoor_dat::explorer
