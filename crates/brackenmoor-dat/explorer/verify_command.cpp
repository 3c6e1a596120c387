// `verify`: every file of the archive, or the selected ones, read whole
// through the checked path, each damaged one reported with its reason, and a
// summary.
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "archive_access.hpp"
#include "arguments.hpp"
#include "common_options.hpp"
#include "file_damage.hpp"
#include "id_text.hpp"
#include "progress_bar.hpp"
#include "selected_files.hpp"
#include "selection.hpp"

namespace brackenmoor_dat::explorer {

// Reads the selected files of an archive whole and reports which are damaged, as text or as JSON.
// run opens the archive and its selection, verify_files collects counts and damage in one
// Verification, and one of two renderers turns that into the output. The report is printed after
// the last file has been checked, and the exit status follows from the same result. The extern
// declaration matters because a namespace-scope const otherwise has internal linkage.
extern const Command VERIFY_COMMAND;

namespace {

// The keys named in this help text are those verification_json writes, so the two must change
// together.
constexpr OptionDefinition JSON_OPTION{
    .long_name = "json",
    .help =
        "print one JSON object instead: files_checked, damaged_files, bytes_read (numbers) "
        "and damaged, an array of objects with the keys id and id_hex (the id as a number and "
        "as text, \"0x30000000\"), reason and message"};

// JSON_OPTION is read by run; the other two reach open_selected_files inside the arguments.
constexpr const OptionDefinition* OPTIONS[] = {&TYPE_OPTION, &IDS_FROM_OPTION, &JSON_OPTION};

// These terms repeat the reason texts that file_damage supplies and both output forms print, so a
// new wording there is needed here too.
constexpr Term REASONS[] = {
    {"chain past end of file", "its block chain leads past the end of the archive"},
    {"damaged block chain", "its block chain loops or is otherwise inconsistent"},
    {"short stream", "its LRS stream ends before the size it declares"},
    {"read error", "the archive could not be read there"},
    {"not in the archive", "an id named outright that the archive does not hold"},
    {"unreadable", "anything else (memory exhausted)"},
};

constexpr Paragraph DESCRIPTION[] = {
    {"Reads every file of the archive whole, or the selected ones, as extract would, "
     "decompressing and checking the compressed ones, and writes nothing. Each damaged file is "
     "listed on standard output, in id order, with its reason and the error:",
     REASONS},
    SELECTION_PARAGRAPH,
    {"A summary line follows: the files checked, how many are damaged, and the stored bytes "
     "read. With standard error on a terminal, a progress bar is shown there."},
    {"Exit status: 0 when every file is sound, 1 when any is damaged or the archive cannot be "
     "opened."},
};

// A file that could not be read whole, and why.
struct DamagedFile {
  // Can be an id the archive does not hold, when the selection named it outright.
  std::uint32_t id = 0;
  FileDamage damage;
};

// What verifying the archive found.
struct Verification {
  std::size_t files_checked = 0;
  // Sums stored sizes, so a compressed file counts with its compressed size; 64 bits leave room
  // for totals past 4 GiB.
  std::uint64_t bytes_read = 0;
  std::vector<DamagedFile> damaged;
};

// Reads the files of `ids` in their order, in bulk; the stored bytes of each
// file whose block chain could be read count as read.
Verification verify_files(const DatDatabase& database, std::span<const std::uint32_t> ids,
                          const Console& console) {
  // The null stream keeps standard error empty when it is not a terminal.
  ProgressBar progress(console.err_is_terminal ? console.err : nullptr, ids.size());
  Verification verification;
  check_whole_files(database, ids, [&](std::uint32_t id, FileCheck check) {
    // Counted before the result is looked at, so damaged files and missing ids are included.
    ++verification.files_checked;
    // A failed decompression still means the stored bytes were read. Both cases imply a directory
    // entry, which is why the result of find can be dereferenced; a missing id must not get here.
    if (check || check.error().get_if<DatError::DecompressionFailed>() != nullptr) {
      verification.bytes_read += database.entries().find(id)->size;
    }
    if (!check) {
      verification.damaged.push_back({id, file_damage(check.error())});
    }
    progress.advance();
    // Returned for damaged files too, so that one run lists them all.
    return true;
  });
  return verification;
}

std::string verification_text(const Verification& verification) {
  std::string text;
  for (const DamagedFile& file : verification.damaged) {
    text += fmt::format("{}: {}\n", format_id(file.id), damage_text(file.damage));
  }
  text += fmt::format("checked {} files: {} damaged, {} bytes read\n", verification.files_checked,
                      verification.damaged.size(), verification.bytes_read);
  return text;
}

std::string verification_json(const Verification& verification) {
  // Made an array explicitly, so that without damage the report holds [] and not null. The ordered
  // type keeps the keys in the order written here.
  nlohmann::ordered_json damaged = nlohmann::ordered_json::array();
  for (const DamagedFile& file : verification.damaged) {
    damaged.push_back({{"id", file.id},
                       {"id_hex", format_id(file.id)},
                       {"reason", file.damage.reason},
                       {"message", file.damage.message}});
  }
  const nlohmann::ordered_json report{{"files_checked", verification.files_checked},
                                      {"damaged_files", verification.damaged.size()},
                                      {"bytes_read", verification.bytes_read},
                                      {"damaged", damaged}};
  // dump indents by two spaces and ends without a line break, hence the one added.
  return report.dump(2) + "\n";
}

int run(const Arguments& arguments, const Console& console) {
  const auto selected = open_selected_files(arguments, console);
  // The error is itself the exit status.
  if (!selected) return selected.error();
  const Verification verification = verify_files(selected->database, selected->ids, console);
  // The report is passed as an argument because its JSON braces would be taken for placeholders in
  // a format string.
  fmt::print(console.out, "{}",
             arguments.has(JSON_OPTION) ? verification_json(verification)
                                        : verification_text(verification));
  return verification.damaged.empty() ? EXIT_OK : EXIT_FAILED;
}

}  // namespace

// Designated initializers have to follow the order in which Command declares its fields.
const Command VERIFY_COMMAND{.name = "verify",
                             .summary = "read files whole and report the damaged ones",
                             .operands = ARCHIVE_OPERANDS,
                             .further_operands = SELECTION_OPERAND,
                             .options = OPTIONS,
                             .description = DESCRIPTION,
                             .run = run};

}  // namespace brackenmoor_dat::explorer
