// Command: one subcommand of brackenmoor-dat as the command table holds it.
// Its definition names it, sums it up, lists its operands and options (each
// with its help and the parser of its value), describes it, and runs it. The
// parser, the dispatch, the help texts, the manual page and the completion
// script are all made from these definitions, so they cannot drift apart.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "console.hpp"

namespace brackenmoor_dat::explorer {

class Arguments;

// How often an option may be given.
enum class Repetition {
  // A second time is a usage error.
  Once,
  // Every value counts, added to the others in the order given.
  Accumulate,
};

// What a value on the command line names, for completion in the shell.
enum class ValueKind { Text, File, Directory };

// Turns the text of a value into the number it stands for, or gives the
// message of the usage error it makes.
using ValueParser = std::expected<std::uint32_t, std::string> (*)(std::string_view text);

// Checks the text of an operand: nothing when it is sound, else the message of
// the usage error it makes.
using OperandCheck = std::expected<void, std::string> (*)(std::string_view text);

// An option a command accepts.
struct OptionDefinition {
  // Its name after "--" ("json"); every option has one.
  std::string_view long_name;
  // Its one-letter names, each written "-x" ("oC": -o and -C); may be empty.
  std::string_view short_names = {};
  // What its value is called in help ("DIR"); empty for a flag (unless it has
  // choices, which then stand for the value).
  std::string_view value_name = {};
  // What it does, as help and the manual page show it (prose, wrapped there).
  std::string_view help = {};
  Repetition repetition = Repetition::Once;
  // The values it accepts when they are a fixed set; the value's number is its
  // index among them. Help shows them as "a|b|c", completion offers them.
  std::span<const std::string_view> choices = {};
  // Makes the number of a value that is not among choices; null accepts any
  // text and gives the number 0.
  ValueParser parse = nullptr;
  // What the value names, for completion.
  ValueKind value_kind = ValueKind::Text;

  bool takes_value() const noexcept { return !value_name.empty() || !choices.empty(); }
};

// An option's value as given: its text, and the number its parser (or its
// place among the choices) made of it.
struct OptionValue {
  std::string_view text;
  std::uint32_t number = 0;
};

// An operand a command takes: its name in help ("ARCHIVE") and what checks it.
struct OperandDefinition {
  std::string_view name;
  // Null: any text.
  OperandCheck check = nullptr;
  ValueKind value_kind = ValueKind::File;
};

// A term of a definition list and what it means ("ID", "the file id ...").
struct Term {
  std::string_view term;
  std::string_view meaning;
};

// A paragraph of a description: prose, and an optional list of terms that
// follows it. Help wraps the prose; the manual page sets it as a paragraph.
struct Paragraph {
  std::string_view text;
  std::span<const Term> terms = {};
};

// A subcommand: the definition each command's file gives, and the command
// table holds.
struct Command {
  // The word that selects it ("ls").
  std::string_view name;
  // What it does, in a few words, for the program's help and the manual page.
  std::string_view summary;
  // The operands it requires, in order.
  std::span<const OperandDefinition> operands = {};
  // The operand it takes any number of after those (repeated "ID..."); none
  // when its name is empty.
  OperandDefinition further_operands = {};
  // Its options, in the order help lists them; -h and --help come with every command.
  std::span<const OptionDefinition* const> options = {};
  // What it does, at length.
  std::span<const Paragraph> description = {};
  // Checks what the arguments ask for as a whole (options that exclude each
  // other, ...): the message of the usage error, if any. Null: nothing to check.
  std::expected<void, std::string> (*check)(const Arguments& arguments) = nullptr;
  // Does the work and gives the process's exit status.
  int (*run)(const Arguments& arguments, const Console& console) = nullptr;
  // The exit status when the run fails in a way the program reports for it
  // (memory exhausted, output that cannot be written): EXIT_FAILED, unless
  // the command gives 1 another meaning (diff: the archives differ).
  int failure_status = EXIT_FAILED;
};

}  // namespace brackenmoor_dat::explorer
