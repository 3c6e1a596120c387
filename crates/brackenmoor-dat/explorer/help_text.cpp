/*
 * Builds the help texts, usage lines, option labels and version line as strings, leaving the
 * printing to the caller. The help for the program and for a single command both turn their
 * content into terms with meanings, which one routine lays out in two columns and another wraps to
 * the line width. The program's list of subcommands comes from the command table, and a command's
 * help from its own definition, so a change there reaches the help without edits here.
 */
#include "help_text.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "command_line.hpp"
#include "command_table.hpp"

namespace brackenmoor_dat::explorer {

namespace {

// The widest a help line gets, in columns.
constexpr std::size_t LINE_WIDTH = 79;
// How far lists of terms and options are indented.
constexpr std::size_t LIST_INDENT = 2;
// The widest a term gets before its meaning starts on the line below.
constexpr std::size_t WIDEST_TERM = 22;

constexpr Term PROGRAM_TERMS[] = {
    {"-h, --help",
     "show this help; 'brackenmoor-dat SUBCOMMAND --help' or 'brackenmoor-dat help SUBCOMMAND' "
     "shows a subcommand's"},
    {"--version", "show the program's version"},
};

constexpr Paragraph PROGRAM_DESCRIPTION[] = {
    {"File ids are written in hex with 0x (0x30000000) or in decimal (805306368). ls, cat, "
     "extract and verify work on the files selected by ids, ranges (0x06000000-0x0600FFFF), hex "
     "globs ('0x0600*'), --type and --ids-from, as their help describes. Every subcommand opens "
     "the archive once, read-only, and refuses anything but a regular file (a named pipe, a "
     "device, a directory). A compressed file whose stream ends before the size it declares is "
     "damaged: cat, cmt, extract, info --exact, ls --exact and verify report it by id and never "
     "pass its partial bytes off as the file."},
};

// `text` wrapped into lines of at most LINE_WIDTH columns, the first starting
// after `first_column` columns already used and the rest indented by `indent`;
// ends in a line break.
std::string wrapped(std::string_view text, std::size_t first_column, std::size_t indent) {
  // Words are placed one at a time. With 70 columns used, a word of 8 ends at column 79 and stays,
  // while one of 9 would reach 80 and starts a new line. Widths are counted in bytes, so the
  // columns hold for ASCII text. Empty text gives just a line break.
  std::string lines;
  std::size_t column = first_column;
  bool line_empty = true;
  while (!text.empty()) {
    const std::size_t word_end = std::min(text.find(' '), text.size());
    const std::string_view word = text.substr(0, word_end);
    // The last word has no space after it, so the cut is capped at what is left; remove_prefix
    // must not go past the end.
    text.remove_prefix(std::min(word_end + 1, text.size()));
    // Runs of spaces yield empty words; skipping them collapses each run to a single space.
    if (word.empty()) continue;
    // A break comes only after a word is on the line, so a word wider than the line is kept whole
    // and overruns it rather than leaving an empty line.
    if (!line_empty && column + 1 + word.size() > LINE_WIDTH) {
      lines += '\n';
      lines.append(indent, ' ');
      column = indent;
      line_empty = true;
    }
    if (!line_empty) {
      lines += ' ';
      ++column;
    }
    lines += word;
    column += word.size();
    line_empty = false;
  }
  return lines + '\n';
}

// Terms and their meanings in two columns under an indent; a term too wide
// for its column has its meaning on the line below.
std::string term_list(std::span<const Term> terms) {
  std::size_t term_width = 0;
  for (const Term& term : terms) {
    // Terms over the limit don't count here, so one long term can't push every meaning to the
    // right. If all are too long the width stays 0 and the meanings start at column 4.
    if (term.term.size() <= WIDEST_TERM) term_width = std::max(term_width, term.term.size());
  }
  const std::size_t meaning_column = LIST_INDENT + term_width + 2;
  std::string text;
  for (const Term& term : terms) {
    text.append(LIST_INDENT, ' ');
    text += term.term;
    if (term.term.size() > term_width) {
      text += '\n';
      text.append(meaning_column, ' ');
    } else {
      // With terms of 10 and 9 characters the meanings start at column 14: the shorter term gets 3
      // spaces, the longer 2.
      text.append(term_width - term.term.size() + 2, ' ');
    }
    text += wrapped(term.meaning, meaning_column, meaning_column);
  }
  return text;
}

// Each paragraph wrapped, then its terms; a blank line before each.
std::string paragraphs_text(std::span<const Paragraph> paragraphs) {
  std::string text;
  for (const Paragraph& paragraph : paragraphs) {
    text += '\n';
    // A paragraph may consist of terms alone; wrapping its empty text would add a second blank
    // line.
    if (!paragraph.text.empty()) text += wrapped(paragraph.text, 0, 0);
    text += term_list(paragraph.terms);
  }
  return text;
}

std::string program_help() {
  std::string text =
      fmt::format("usage: {} [--help | --version] SUBCOMMAND [ARGS]\n\n{}.\n\nSubcommands:\n",
                  PROGRAM_NAME, "Looks inside the game's data archives (portal.dat and its kind)");
  std::vector<Term> commands;
  for (const Command* command : command_table()) {
    commands.push_back({command->name, command->summary});
  }
  text += term_list(commands);
  text += paragraphs_text(program_description());
  text += "\nOptions:\n";
  text += term_list(PROGRAM_TERMS);
  text += '\n';
  text += wrapped(fmt::format("Exit status: {}", EXIT_STATUS_TEXT), 0, 0);
  return text;
}

std::string command_help(const Command& command) {
  std::string text = fmt::format("usage: {}\n", command_synopsis(command));
  text += paragraphs_text(command.description);
  std::vector<std::string> labels;
  std::vector<Term> options;
  // Terms only view their text, so the labels must stay put while options refers to them. Without
  // the reserve, a growing vector would move its strings and leave earlier terms pointing at freed
  // or moved text.
  labels.reserve(command.options.size());
  for (const OptionDefinition* option : command.options) {
    labels.push_back(option_label(*option));
    options.push_back({labels.back(), option->help});
  }
  // Added here for every command, after the options from its own definition.
  options.push_back({"-h, --help", "show this help"});
  text += "\nOptions:\n";
  text += term_list(options);
  return text;
}

}  // namespace

std::span<const Paragraph> program_description() noexcept { return PROGRAM_DESCRIPTION; }

std::span<const Term> program_options() noexcept { return PROGRAM_TERMS; }

// Required operands stand bare and in order; the repeatable one and the options are bracketed, as
// in "NAME FILE [ID...] [OPTION...]" after the program's name.
std::string command_synopsis(const Command& command) {
  std::string synopsis = fmt::format("{} {}", PROGRAM_NAME, command.name);
  for (const OperandDefinition& operand : command.operands) {
    synopsis += fmt::format(" {}", operand.name);
  }
  if (!command.further_operands.name.empty()) {
    synopsis += fmt::format(" [{}...]", command.further_operands.name);
  }
  if (!command.options.empty()) synopsis += " [OPTION...]";
  return synopsis;
}

std::string option_label(const OptionDefinition& option) {
  std::string label;
  // Each character of short_names is an option letter of its own, so "t" gives "-t, " before the
  // long name.
  for (const char letter : option.short_names) label += fmt::format("-{}, ", letter);
  label += option_display_name(option);
  // Choices win over a value name: an option with both shows only its choices, joined by bars.
  if (!option.choices.empty()) {
    label += ' ';
    for (std::size_t index = 0; index < option.choices.size(); ++index) {
      if (index > 0) label += '|';
      label += option.choices[index];
    }
  } else if (option.takes_value()) {
    label += fmt::format(" {}", option.value_name);
  }
  return label;
}

std::string help_text(const Command* command) {
  return command == nullptr ? program_help() : command_help(*command);
}

std::string version_line(std::string_view runtime_version) {
  constexpr std::string_view compiled_version = BRACKENMOOR_DAT_VERSION_STRING;
  // The compiled version is fixed at build time while the other is passed in, so the two can
  // differ when the library is replaced without rebuilding the program.
  if (runtime_version == compiled_version) {
    return fmt::format("{} {}", PROGRAM_NAME, compiled_version);
  }
  return fmt::format("{} {} (library {})", PROGRAM_NAME, compiled_version, runtime_version);
}

}  // namespace brackenmoor_dat::explorer
