/*
 * Builds the audit program's manual page as roff text, adding section after section to one
 * ManualPage and returning its text. Plain prose passes through roff_text, while names and
 * replaceable values are marked with bold and italic. OPTIONS and ENVIRONMENT are loops over the
 * runner's tables and AUDIT_ENVIRONMENT, so an entry added there appears on the page without an
 * edit here. The other sections are mostly fixed prose and have to be kept in step with the
 * program by hand.
 */
#include "audit_manual.hpp"

#include <fmt/format.h>
#include <brackenmoor_dat/version.hpp>
#include <check_runner/command_line.hpp>
#include <check_runner/main.hpp>
#include <program_documents/manual_page.hpp>

#include "audit_environment.hpp"

namespace {

using program_documents::bold;
using program_documents::italic;
using program_documents::roff_text;

constexpr std::string_view PROGRAM = "shield_stance_backhand_audit";

// "-q, --quiet", "--format pretty|terse|json|junit" or "-Z unstable-options",
// names in bold, a value to replace in italics, a fixed set in bold.
std::string option_markup(const check_runner::RunnerOption& option) {
  std::string markup;
  // A short name of NUL means that the option has none, and an empty long name likewise; either
  // part is then left out.
  if (option.short_name != '\0') markup += bold(fmt::format("-{}", option.short_name));
  if (!option.long_name.empty()) {
    // The comma is due only after a short name: -q with --quiet gives "-q, --quiet", a long name
    // alone starts the markup.
    if (!markup.empty()) markup += ", ";
    markup += bold(fmt::format("--{}", option.long_name));
  }
  if (option.takes_value) {
    markup += fmt::format(" {}", option.choices.empty() ? italic(option.value_name)
                                                        : bold(check_runner::value_label(option)));
  }
  return markup;
}

}  // namespace

std::string audit_manual_page(std::string_view fallback_portal_dat) {
  program_documents::ManualPage page(
      PROGRAM, "1", fmt::format("{} {}", PROGRAM, BRACKENMOOR_DAT_VERSION_STRING), "User Commands",
      "prove from a portal archive that the sword-and-shield stance has three Backhand rows");
  page.section("SYNOPSIS");
  page.line(fmt::format("{} [{}...] [{}...]", bold(PROGRAM), italic("OPTION"), italic("FILTER")));

  page.section("DESCRIPTION");
  page.paragraph(roff_text(
      "shield_stance_backhand_audit runs four named checks and reports on them. The main one, "
      "shield_stance_has_three_backhand_rows, opens the game's portal archive (portal.dat), "
      "fetches and decodes its combat maneuver table (file 0x30000000) and proves from the game's "
      "own data that the sword-and-shield stance (SwordShieldCombat) has exactly three Backhand "
      "rows, one per attack height, each of attack type Slash; it prints its evidence. Without an "
      "archive it prints a skip notice and passes. The other three checks guard the program's own "
      "vocabulary of 409 motion commands; --list names them all."));
  page.paragraph(roff_text(
      "Each check runs on a thread of its own, several at once. What a check prints is collected "
      "and shown only when it fails (or with --show-output). The report gives one line per check "
      "and a summary."));
  page.tagged_paragraph(
      italic("FILTER"),
      roff_text("run only the checks whose full name contains one of the FILTERs "
                "(case-sensitive); with --exact, whose full name equals one. Without a FILTER "
                "every check runs."));

  page.section("OPTIONS");
  page.paragraph(roff_text(
      "An option given twice is refused, except --skip and the FILTERs. A long option takes its "
      "value as --name VALUE or --name=VALUE; one-letter options may be bundled (-qh)."));
  for (const check_runner::RunnerOption& option : check_runner::runner_options()) {
    page.tagged_paragraph(option_markup(option), roff_text(option.help));
  }

  page.section("ENVIRONMENT");
  // Both elements of a braced list must have one type, hence the explicit span around
  // AUDIT_ENVIRONMENT. The runner's settings come first, then the audit's own.
  for (const auto& settings :
       {check_runner::runner_environment(),
        std::span<const check_runner::EnvironmentSetting>(AUDIT_ENVIRONMENT)}) {
    for (const check_runner::EnvironmentSetting& setting : settings) {
      page.tagged_paragraph(bold(setting.name), roff_text(setting.meaning));
    }
  }

  page.section("FILES");
  page.tagged_paragraph(
      bold(fallback_portal_dat),
      roff_text("the portal archive audited when BRACKENMOOR_PORTAL_DAT names no existing file"));

  page.section("EXIT STATUS");
  // The status is formatted in before roff_text runs, so the whole sentence is treated as plain
  // text.
  page.paragraph(roff_text(fmt::format(
      "0 when no selected check failed (also when none was selected); {} when a selected check "
      "failed, the command line could not be parsed or the report could not be written.",
      check_runner::FAILURE_EXIT_STATUS)));

  page.section("SEE ALSO");
  // Already markup because of bold, so it is passed on as it is, without roff_text.
  page.paragraph(fmt::format("{}(1)", bold("brackenmoor-dat")));
  return page.text();
}
