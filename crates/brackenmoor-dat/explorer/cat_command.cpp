// `cat`: one file's bytes, decompressed, on the output stream.
#include <cstdio>

#include "archive_access.hpp"
#include "arguments.hpp"
#include "common_options.hpp"

namespace brackenmoor_dat::explorer {

extern const Command CAT_COMMAND;

namespace {

constexpr OperandDefinition OPERANDS[] = {
    ARCHIVE_OPERAND, {.name = "ID", .check = check_file_id, .value_kind = ValueKind::Text}};

constexpr OptionDefinition FORCE_OPTION{
    .long_name = "force",
    .short_names = "f",
    .help =
        "write even when standard output is a terminal (by default cat refuses, since files "
        "are binary)"};

constexpr const OptionDefinition* OPTIONS[] = {&FORCE_OPTION};

constexpr Paragraph DESCRIPTION[] = {
    {"Writes the bytes of file ID, decompressed when it is stored compressed, to standard "
     "output. ID is given in hex with 0x (0x30000000) or in decimal."},
    {"A damaged file is reported by id on standard error with the exit status 1, and nothing is "
     "written. There is deliberately no option to write its partial bytes: what a broken stream "
     "yields is not the file, and passing it on as output would hide the damage."},
};

int run(const Arguments& arguments, const Console& console) {
  const auto database = open_archive(arguments.operands()[0], console);
  if (!database) return EXIT_FAILED;
  const auto contents = read_file(*database, *parse_file_id(arguments.operands()[1]), console);
  if (!contents) return EXIT_FAILED;
  if (console.out_is_terminal && !arguments.has(FORCE_OPTION)) {
    report_failure(console, "cat",
                   "refusing to write binary data to a terminal (redirect standard output, or "
                   "give --force)");
    return EXIT_FAILED;
  }
  // A failed write shows in the stream's error state, which the program checks
  // once all output is flushed.
  std::fwrite(contents->data(), 1, contents->size(), console.out);
  return EXIT_OK;
}

}  // namespace

const Command CAT_COMMAND{.name = "cat",
                          .summary = "write one file's bytes to standard output",
                          .operands = OPERANDS,
                          .options = OPTIONS,
                          .description = DESCRIPTION,
                          .run = run};

}  // namespace brackenmoor_dat::explorer
