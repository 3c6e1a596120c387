/*
 * Turns the program's arguments into an Invocation (a help request, a version request or a command
 * with its Arguments) or a UsageError. The first argument settles which; for a subcommand, a
 * request for help among the rest wins before anything is validated, so help is given even beside
 * a wrong option. The rest is then split against the command's own definitions, and the command's
 * check sees the result last, when each value has been parsed. A UsageError carries the command it
 * concerns, or null when none was recognised.
 */
#include "command_line.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "command_table.hpp"

namespace brackenmoor_dat::explorer {

namespace {

// True when `-h` or `--help` appears among the options (before any `--`).
bool asks_for_help(std::span<const std::string_view> arguments) {
  // The scan does not know which options take values, so a -h standing where a value could stand
  // also asks for help.
  for (const std::string_view argument : arguments) {
    if (argument == "--") return false;
    if (argument == "-h" || argument == "--help") return true;
  }
  return false;
}

// The option of `command` that `name` names: a long name, or (`is_long`
// false) a letter.
const OptionDefinition* find_option(const Command& command, std::string_view name, bool is_long) {
  // For a letter, `name` must not be empty, as front() is read. The caller ensures this by
  // treating a lone "-" as an operand.
  const auto found = std::ranges::find_if(command.options, [&](const OptionDefinition* option) {
    return is_long ? option->long_name == name
                   : option->short_names.find(name.front()) != std::string_view::npos;
  });
  return found == command.options.end() ? nullptr : *found;
}

// "a, b or c".
std::string choice_list(std::span<const std::string_view> choices) {
  std::string text;
  for (std::size_t index = 0; index < choices.size(); ++index) {
    // For three choices the separators are ", " before the second and " or " before the last,
    // giving "a, b or c"; a single choice gets none.
    if (index > 0) text += index + 1 == choices.size() ? " or " : ", ";
    text += choices[index];
  }
  return text;
}

// The number `text` gives as a value of `option`, or the usage error's message.
std::expected<std::uint32_t, std::string> parse_value(const OptionDefinition& option,
                                                      std::string_view text) {
  if (!option.choices.empty()) {
    const auto found = std::ranges::find(option.choices, text);
    if (found != option.choices.end()) {
      return static_cast<std::uint32_t>(found - option.choices.begin());
    }
    // With a parser as well, a text that is not among the choices is not yet wrong: it falls
    // through to the parser.
    if (option.parse == nullptr) {
      return std::unexpected(fmt::format("invalid value '{}' for {} (give {})", text,
                                         option_display_name(option), choice_list(option.choices)));
    }
  }
  if (option.parse != nullptr) return option.parse(text);
  return 0U;
}

// Sorts `arguments` into the operands and options of `command`: the message
// of the first argument that fits no option, or whose value is wrong.
std::expected<Arguments, std::string> split_arguments(std::span<const std::string_view> arguments,
                                                      const Command& command) {
  Arguments split;
  // Operands are held back until every option is read, because which are required and which are
  // further depends on their position among operands alone.
  std::vector<std::string_view> operands;
  bool options_ended = false;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string_view argument = arguments[index];
    if (options_ended || argument == "-" || !argument.starts_with('-')) {
      operands.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    const bool is_long = argument.starts_with("--");
    std::string_view name = is_long ? argument.substr(2) : argument.substr(1, 1);
    // Empty means no value was attached; "--name=" attaches an empty text, which counts as a
    // value.
    std::optional<std::string_view> attached;
    if (is_long) {
      // Only the first '=' splits, so "--name=a=b" has the value "a=b".
      if (const auto equals = name.find('='); equals != std::string_view::npos) {
        attached = name.substr(equals + 1);
        name = name.substr(0, equals);
      }
    } else if (argument.size() > 2) {
      // "-s1" is the letter s with the value "1".
      attached = argument.substr(2);
    }
    const OptionDefinition* option = find_option(command, name, is_long);
    // Flags cannot be run together: in "-fx" with f a flag, the x would be a value f does not
    // take, so the whole argument is reported as unknown.
    if (option == nullptr || (!is_long && attached && !option->takes_value())) {
      return std::unexpected(fmt::format("unknown option '{}'", argument));
    }
    const std::string shown = is_long ? fmt::format("--{}", name) : fmt::format("-{}", name);
    // `split` holds the options accepted so far, so the second use is caught here, before its
    // value is looked at, even if the two were spelled differently (-s and --stance).
    if (option->repetition == Repetition::Once && split.has(*option)) {
      return std::unexpected(
          fmt::format("option '{}' given more than once", option_display_name(*option)));
    }
    if (!option->takes_value()) {
      // Only a long flag with '=' gets here; a letter with attached text was turned away above.
      if (attached) return std::unexpected(fmt::format("option '{}' takes no value", shown));
      split.add_option(*option, {});
      continue;
    }
    if (!attached) {
      if (index + 1 == arguments.size()) {
        return std::unexpected(fmt::format("option '{}' needs a value", shown));
      }
      // The next argument is the value whatever it looks like, even with a leading '-'. Advancing
      // the index keeps it from being read again as an operand or option.
      attached = arguments[++index];
    }
    auto number = parse_value(*option, *attached);
    if (!number) return std::unexpected(std::move(number).error());
    split.add_option(*option, {.text = *attached, .number = *number});
  }

  const auto required = command.operands;
  if (operands.size() < required.size()) {
    // The count given is also the index of the first one missing: with one of two given,
    // required[1] is named.
    return std::unexpected(fmt::format("missing {}", required[operands.size()].name));
  }
  for (std::size_t index = 0; index < operands.size(); ++index) {
    // With one required operand, index 0 is the required one and each from index 1 on is a further
    // one.
    const bool further = index >= required.size();
    if (further && command.further_operands.name.empty()) {
      return std::unexpected(fmt::format("unexpected argument '{}'", operands[index]));
    }
    const OperandDefinition& definition = further ? command.further_operands : required[index];
    if (definition.check != nullptr) {
      if (auto checked = definition.check(operands[index]); !checked) {
        return std::unexpected(std::move(checked).error());
      }
    }
    if (further) {
      split.add_further_operand(operands[index]);
    } else {
      split.add_operand(operands[index]);
    }
  }
  return split;
}

std::expected<Invocation, UsageError> parse_help_topic(std::span<const std::string_view> topics) {
  if (topics.empty()) return HelpRequest{};
  if (topics.size() > 1) {
    return std::unexpected(UsageError{nullptr, fmt::format("unexpected argument '{}'", topics[1])});
  }
  // The topic must be a subcommand's name; the request then carries its definition, where a bare
  // `help` carries none.
  const Command* command = find_command(topics[0]);
  if (command == nullptr) {
    return std::unexpected(UsageError{nullptr, fmt::format("unknown subcommand '{}'", topics[0])});
  }
  return HelpRequest{command};
}

}  // namespace

std::string option_display_name(const OptionDefinition& option) {
  // Messages use the long name even when a letter was typed, since every option has one.
  return fmt::format("--{}", option.long_name);
}

std::expected<Invocation, UsageError> parse_command_line(
    std::span<const std::string_view> arguments) {
  if (arguments.empty()) return std::unexpected(UsageError{nullptr, "no subcommand given"});
  const std::string_view first = arguments[0];
  const auto rest = arguments.subspan(1);
  if (first == "-h" || first == "--help") return HelpRequest{};
  if (first == "--version") return VersionRequest{};
  if (first == "help") return parse_help_topic(rest);
  if (first.starts_with('-')) {
    return std::unexpected(UsageError{nullptr, fmt::format("unknown option '{}'", first)});
  }
  const Command* command = find_command(first);
  if (command == nullptr) {
    return std::unexpected(UsageError{nullptr, fmt::format("unknown subcommand '{}'", first)});
  }
  if (asks_for_help(rest)) return HelpRequest{command};
  auto split = split_arguments(rest, *command);
  if (!split) return std::unexpected(UsageError{command, std::move(split).error()});
  // Checks that span several arguments run only on a complete split, so they can rely on required
  // operands being present.
  if (command->check != nullptr) {
    if (auto checked = command->check(*split); !checked) {
      return std::unexpected(UsageError{command, std::move(checked).error()});
    }
  }
  return CommandInvocation{command, std::move(*split)};
}

}  // namespace brackenmoor_dat::explorer
