// `cat`: the selected files' bytes, decompressed, one after another on the
// output stream.
#include <cstdio>

#include <fmt/format.h>

#include "archive_access.hpp"
#include "arguments.hpp"
#include "common_options.hpp"
#include "id_text.hpp"
#include "selected_files.hpp"
#include "selection.hpp"

namespace brackenmoor_dat::explorer {

// A const object at namespace scope has internal linkage unless declared extern first; this
// declaration lets other source files refer to the definition at the end.
extern const Command CAT_COMMAND;

namespace {

constexpr OptionDefinition FORCE_OPTION{
    .long_name = "force",
    .short_names = "f",
    .help =
        "write even when standard output is a terminal (by default cat refuses, since files "
        "are binary)"};

constexpr const OptionDefinition* OPTIONS[] = {&TYPE_OPTION, &IDS_FROM_OPTION, &FORCE_OPTION};

constexpr Paragraph DESCRIPTION[] = {
    {"Writes the bytes of the selected files, each decompressed when it is stored compressed, to "
     "standard output, one after another in the order of their ids, with nothing between them."},
    SELECTION_PARAGRAPH,
    {"A damaged file, or an id the archive does not hold, is reported by id on standard error and "
     "nothing of it is written; the files after it are still written, and the exit status is 1. "
     "There is deliberately no option to write a damaged file's partial bytes: what a broken "
     "stream yields is not the file, and passing it on as output would hide the damage."},
};

// Runs once the arguments have been split, before the archive is opened, so a call such as `cat
// ARCHIVE` with nothing selected ends as a usage error and not as an empty success.
std::expected<void, std::string> check(const Arguments& arguments) {
  if (!Selection::given_in(arguments)) {
    return std::unexpected(
        std::string("give the files to write (ids, ranges, globs, --type or --ids-from)"));
  }
  return {};
}

int run(const Arguments& arguments, const Console& console) {
  // Tested before the archive is opened, so a refusal costs no reading and puts no file bytes on
  // the terminal.
  if (console.out_is_terminal && !arguments.has(FORCE_OPTION)) {
    report_failure(console, "cat",
                   "refusing to write binary data to a terminal (redirect standard output, or "
                   "give --force)");
    return EXIT_FAILED;
  }
  const auto selected = open_selected_files(arguments, console);
  // The error is itself the exit status to return.
  if (!selected) return selected.error();

  bool failed = false;
  // The callback gets either a file's whole contents or the error that replaced them, and its
  // result says whether to go on to the next id.
  read_whole_files(selected->database, selected->ids, [&](std::uint32_t id, FileContents contents) {
    if (!contents) {
      report_failure(console, fmt::format("reading file {}", format_id(id)),
                     contents.error().message());
      failed = true;
      // Going on after a bad file lets the later ones still be written; `failed` remembers it for
      // the exit status.
      return true;
    }
    // A failed write shows in the stream's error state, which the program
    // reports once all output is flushed; nothing more is read after it.
    std::fwrite(contents->data(), 1, contents->size(), console.out);
    // False stops the reading. `failed` stays as it was, since it records files that could not be
    // read and not output that could not be written.
    return std::ferror(console.out) == 0;
  });
  return failed ? EXIT_FAILED : EXIT_OK;
}

}  // namespace

const Command CAT_COMMAND{.name = "cat",
                          .summary = "write files' bytes to standard output",
                          .operands = ARCHIVE_OPERANDS,
                          .further_operands = SELECTION_OPERAND,
                          .options = OPTIONS,
                          .description = DESCRIPTION,
                          .check = check,
                          .run = run};

}  // namespace brackenmoor_dat::explorer
