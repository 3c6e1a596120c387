/*
 * Builds the program's manual page by adding sections, in reading order, to one ManualPage and
 * returning its text. Commands, options and most of the prose come from the command table and the
 * help texts, so the page follows changes made there. The markup helpers return strings with bold
 * and italic already applied, which go to the page as they are, while plain prose passes through
 * roff_text first.
 */
#include "explorer_manual.hpp"

#include <span>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <brackenmoor_dat/version.hpp>
#include <program_documents/manual_page.hpp>

#include "command_table.hpp"
#include "help_text.hpp"

namespace brackenmoor_dat::explorer {

namespace {

using program_documents::bold;
using program_documents::italic;
using program_documents::ManualPage;
using program_documents::roff_text;

// The audit program's page, which the explorer's refers to.
constexpr std::string_view AUDIT_PAGE = "shield_stance_backhand_audit";

// "brackenmoor-dat ls ARCHIVE [ID...] [OPTION...]" with the words to type in
// bold and those to replace in italics.
std::string synopsis_markup(const Command& command) {
  std::string markup = fmt::format("{} {}", bold(PROGRAM_NAME), bold(command.name));
  for (const OperandDefinition& operand : command.operands) {
    markup += fmt::format(" {}", italic(operand.name));
  }
  // An empty name marks a command that takes no repeated operand.
  if (!command.further_operands.name.empty()) {
    markup += fmt::format(" [{}...]", italic(command.further_operands.name));
  }
  if (!command.options.empty()) markup += fmt::format(" [{}...]", italic("OPTION"));
  return markup;
}

// "-t, --type NN" or "--sort id|offset", names in bold, a value to replace in
// italics, a fixed set of values in bold.
std::string option_markup(const OptionDefinition& option) {
  // Each short name brings its own ", " because the long name always follows; an option without
  // short names starts directly with "--".
  std::string markup;
  for (const char letter : option.short_names) {
    markup += fmt::format("{}, ", bold(fmt::format("-{}", letter)));
  }
  markup += bold(fmt::format("--{}", option.long_name));
  // A fixed set takes precedence over the value's name: the choices flat and type give
  // "flat|type".
  if (!option.choices.empty()) {
    std::vector<std::string> choices;
    for (const std::string_view choice : option.choices) choices.push_back(bold(choice));
    markup += fmt::format(" {}", fmt::join(choices, "|"));
  } else if (option.takes_value()) {
    markup += fmt::format(" {}", italic(option.value_name));
  }
  return markup;
}

// Each paragraph, and its terms as an indented list below it.
void add_paragraphs(ManualPage& page, std::span<const Paragraph> paragraphs) {
  for (const Paragraph& paragraph : paragraphs) {
    if (!paragraph.text.empty()) page.paragraph(roff_text(paragraph.text));
    // Leaving before indent() avoids an empty indented block.
    if (paragraph.terms.empty()) continue;
    page.indent();
    for (const Term& term : paragraph.terms) {
      page.tagged_paragraph(bold(term.term), roff_text(term.meaning));
    }
    // Closes the indent above; without it the text that follows would stay indented.
    page.outdent();
  }
}

void add_command(ManualPage& page, const Command& command) {
  page.subsection(synopsis_markup(command));
  add_paragraphs(page, command.description);
  // Without options the command ends here, so no "Options:" line stands over an empty list.
  if (command.options.empty()) return;
  page.paragraph(roff_text("Options:"));
  page.indent();
  for (const OptionDefinition* option : command.options) {
    page.tagged_paragraph(option_markup(*option), roff_text(option->help));
  }
  page.outdent();
}

}  // namespace

std::string explorer_manual_page() {
  ManualPage page(PROGRAM_NAME, "1",
                  fmt::format("{} {}", PROGRAM_NAME, BRACKENMOOR_DAT_VERSION_STRING),
                  "User Commands", PROGRAM_SUMMARY);
  page.section("SYNOPSIS");
  // The manual page test looks for this line's rendered wording, so the two must change together.
  page.line(fmt::format("{} [{} | {}]", bold(PROGRAM_NAME), bold("--help"), bold("--version")));
  // The table is walked twice: here for one line per command, and under COMMANDS for the details,
  // in the same order.
  for (const Command* command : command_table()) page.line(synopsis_markup(*command));

  page.section("DESCRIPTION");
  page.paragraph(roff_text(
      "brackenmoor-dat looks inside the game's data archives (portal.dat and its kind): each "
      "subcommand below opens one archive, read-only, and works on it."));
  add_paragraphs(page, program_description());

  page.section("COMMANDS");
  for (const Command* command : command_table()) add_command(page, *command);

  page.section("OPTIONS");
  page.paragraph(roff_text("Every subcommand also takes -h and --help, which show its help."));
  for (const Term& option : program_options()) {
    page.tagged_paragraph(bold(option.term), roff_text(option.meaning));
  }

  page.section("EXIT STATUS");
  page.paragraph(roff_text(EXIT_STATUS_TEXT));

  page.section("SEE ALSO");
  // Only the name is bold; the section number follows in plain type.
  page.paragraph(fmt::format("{}(1)", bold(AUDIT_PAGE)));
  return page.text();
}

}  // namespace brackenmoor_dat::explorer
