// `ls`: the selected files' directory entries and plain sizes, sorted, as
// aligned columns, ids alone or JSON.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "archive_access.hpp"
#include "arguments.hpp"
#include "common_options.hpp"
#include "entry_listing.hpp"
#include "id_text.hpp"
#include "selected_files.hpp"
#include "selection.hpp"

namespace brackenmoor_dat::explorer {

// Lists an archive's selected files: run opens the archive, looks each id up in its directory,
// fills in plain sizes where the output or the order needs them, then sorts and prints one
// finished string. The option tables below are shared by the help and by the functions that query
// them, and check turns down conflicting formats. A failure on a single file is reported where it
// happens and only changes the exit status, so the other files are still listed.
extern const Command LIST_COMMAND;

namespace {

// What files are sorted by; the values are the places of their names in SORT_KEY_NAMES.
enum class SortKey : std::uint32_t { Id, Offset, Size, Plain, Timestamp, Version };

// The order must stay in step with SortKey, because sort_key casts the number of the chosen name
// straight to the enum: "plain", at index 3, gives SortKey::Plain.
constexpr std::string_view SORT_KEY_NAMES[] = {"id",    "offset",    "size",
                                               "plain", "timestamp", "version"};

constexpr OptionDefinition LONG_OPTION{
    .long_name = "long",
    .short_names = "l",
    .help = "list in aligned columns under a header line (the default)"};

constexpr OptionDefinition IDS_ONLY_OPTION{
    .long_name = "ids-only", .short_names = "1", .help = "list only the ids, one per line"};

constexpr OptionDefinition JSON_OPTION{
    .long_name = "json",
    .help =
        "print a JSON array with one object per file, with the keys id and id_hex (the id as "
        "a number and as text, \"0x30000000\"), flags, offset, size, plain (null when it "
        "cannot be read), ratio (null when plain is 0 or null), timestamp, version (numbers) "
        "and compressed (true or false)"};

constexpr OptionDefinition SORT_OPTION{
    .long_name = "sort",
    .help =
        "sort the files by id (the default), offset, stored size, plain size, timestamp or "
        "version; files that tie are in id order",
    .choices = SORT_KEY_NAMES};

constexpr OptionDefinition REVERSE_OPTION{
    .long_name = "reverse", .short_names = "r", .help = "list in the reverse order"};

// With --ids-only this has an effect only together with --sort plain, as run otherwise never calls
// find_plain_sizes.
constexpr OptionDefinition EXACT_OPTION{
    .long_name = "exact",
    .help =
        "decompress every selected compressed file for its plain size, instead of reading the "
        "size its stream declares; a damaged file is reported"};

constexpr const OptionDefinition* OPTIONS[] = {&TYPE_OPTION,     &IDS_FROM_OPTION, &LONG_OPTION,
                                               &IDS_ONLY_OPTION, &JSON_OPTION,     &SORT_OPTION,
                                               &REVERSE_OPTION,  &EXACT_OPTION};

constexpr Term COLUMNS[] = {
    {"ID", "the file id, 0x and eight hex digits"},
    {"FLAGS", "the entry's flag bits in hex; bit 0 marks a compressed file"},
    {"OFFSET", "the archive offset of the file's first block"},
    {"SIZE", "the stored size in bytes (compressed length for compressed files)"},
    {"PLAIN",
     "the plain size in bytes: for a compressed file the size its stream declares (one small "
     "read per file), or with --exact the size it decompresses to; the stored size otherwise. ? "
     "when it cannot be read"},
    {"RATIO",
     "the stored size divided by the plain size, to three decimals (0.250: stored in a quarter "
     "of its size); - for an empty file"},
    {"TIMESTAMP", "the entry's timestamp, as stored"},
    {"VERSION", "the entry's version, as stored"},
    {"COMPRESSED", "yes or no"},
};

constexpr Paragraph DESCRIPTION[] = {
    {"Lists the archive's files, or the selected ones, one line per file, in aligned columns "
     "under a header line:",
     COLUMNS},
    SELECTION_PARAGRAPH,
    {"An id that is not in the archive, or a plain size that cannot be read, is reported on "
     "standard error, and the exit status is then 1."},
};

// Counts the formats asked for: none gives 0 and passes, leaving the default; -1 with --json gives
// 2 and is refused.
std::expected<void, std::string> check(const Arguments& arguments) {
  const int formats = static_cast<int>(arguments.has(LONG_OPTION)) +
                      static_cast<int>(arguments.has(IDS_ONLY_OPTION)) +
                      static_cast<int>(arguments.has(JSON_OPTION));
  if (formats > 1) return std::unexpected(std::string("give only one of -l, -1 and --json"));
  return {};
}

// Falls back to the id order when --sort is absent.
SortKey sort_key(const Arguments& arguments) {
  const auto sort = arguments.value(SORT_OPTION);
  return sort ? static_cast<SortKey>(sort->number) : SortKey::Id;
}

// The value of `file` that `key` sorts by; an unknown plain size comes first.
std::uint64_t sort_value(const ListedFile& file, SortKey key) {
  switch (key) {
    case SortKey::Id: return file.entry.id;
    case SortKey::Offset: return file.entry.offset;
    case SortKey::Size: return file.entry.size;
    // Known sizes move up by one so that 0 is left for the unknown: unreadable sorts as 0, an
    // empty file as 1, a file of 15 bytes as 16.
    case SortKey::Plain: return file.plain_size ? *file.plain_size + 1 : 0;
    case SortKey::Timestamp: return file.entry.timestamp;
    case SortKey::Version: return file.entry.version;
  }
  // Every enumerator returns above; without a default case a compiler can still warn when a new
  // key is left out of the switch.
  return 0;
}

// Finds the plain size of every file: as declared, or (`exact`) by
// decompressing the compressed ones in bulk. Reports each that cannot be
// read; returns whether all could.
bool find_plain_sizes(const DatDatabase& database, std::vector<ListedFile>& files, bool exact,
                      const Console& console) {
  bool all_read = true;
  // Both the loop and the bulk callback go through this, so one failure from either makes the
  // result false.
  const auto report = [&](std::uint32_t id, const DatError& error) {
    report_failure(console, fmt::format("reading file {}", format_id(id)), error.message());
    all_read = false;
  };
  std::vector<std::uint32_t> compressed;
  for (ListedFile& file : files) {
    // Under `exact` a compressed file only has its id collected here; its plain size stays empty
    // until the bulk pass below. Uncompressed files take the other path in both modes.
    if (exact && file.entry.is_compressed()) {
      compressed.push_back(file.entry.id);
      continue;
    }
    if (auto plain = database.declared_plain_size(file.entry)) {
      file.plain_size = *plain;
    } else {
      // The file stays in the list with an empty plain size, which sort_value places first.
      report(file.entry.id, plain.error());
    }
  }
  // Files are in id order, as are the compressed ids read.
  auto next = files.begin();
  check_whole_files(database, compressed, [&](std::uint32_t id, FileCheck check) {
    // The search resumes at the last match, so the whole pass walks the files once: with files 1,
    // 2, 5 and compressed 2, 5 it steps from 1 to 2, then from 2 to 5. An id behind `next` would
    // not be found, so this must run before run sorts by another key.
    next = std::ranges::find(next, files.end(), id,
                             [](const ListedFile& file) { return file.entry.id; });
    if (check) {
      next->plain_size = check->plain_size;
    } else {
      report(id, check.error());
    }
    return true;
  });
  return all_read;
}

int run(const Arguments& arguments, const Console& console) {
  const auto selected = open_selected_files(arguments, console);
  // The error already is an exit status and is handed on unchanged; nothing is printed here.
  if (!selected) return selected.error();
  // Refers into `selected`, which must therefore live as long as the database is used.
  const DatDatabase& database = selected->database;

  bool failed = false;
  std::vector<ListedFile> files;
  files.reserve(selected->ids.size());
  for (const std::uint32_t id : selected->ids) {
    if (const DatFileEntry* entry = database.entries().find(id)) {
      files.push_back({*entry, std::nullopt});
    } else {
      report_failure(console, fmt::format("listing file {}", format_id(id)),
                     DatError(DatError::NotFound{id}).message());
      // A missing id does not end the loop; the ids after it are still looked up and listed.
      failed = true;
    }
  }
  const SortKey key = sort_key(arguments);
  const bool ids_only = arguments.has(IDS_ONLY_OPTION);
  // Ids alone need no plain size unless they are sorted by it, which saves the reads. An
  // unreadable size then goes unreported and does not affect the status.
  if (!ids_only || key == SortKey::Plain) {
    // With |= the call is made even if `failed` is already set; a short-circuiting || would skip
    // the sizes after a missing id.
    failed |= !find_plain_sizes(database, files, arguments.has(EXACT_OPTION), console);
  }
  // Ties are in id order (each id is listed once).
  std::ranges::sort(files, {}, [key](const ListedFile& file) {
    // The id as second member makes the order total, so an unstable sort has just one possible
    // result: sizes 15, 0, 15 for ids 1, 2, 3 give 2, 1, 3.
    return std::pair(sort_value(file, key), file.entry.id);
  });
  // Reversing the finished order also flips ties, so the example above becomes 3, 1, 2, and
  // unknown plain sizes come last.
  if (arguments.has(REVERSE_OPTION)) std::ranges::reverse(files);

  std::string listing;
  // check has excluded combinations, so the order of these tests does not matter; --long needs no
  // test of its own because it asks for the fallback.
  if (arguments.has(JSON_OPTION)) {
    listing = file_listing_json(files);
  } else if (ids_only) {
    listing = file_ids_text(files);
  } else {
    listing = file_listing_text(files);
  }
  // The listing is passed as an argument, not as the format string, since the braces in JSON would
  // be taken for replacement fields.
  fmt::print(console.out, "{}", listing);
  return failed ? EXIT_FAILED : EXIT_OK;
}

}  // namespace

// The extern declaration at the top gives this constant external linkage; a const at namespace
// scope would otherwise be local to its translation unit.
const Command LIST_COMMAND{.name = "ls",
                           .summary = "list the files with their sizes",
                           .operands = ARCHIVE_OPERANDS,
                           .further_operands = SELECTION_OPERAND,
                           .options = OPTIONS,
                           .description = DESCRIPTION,
                           .check = check,
                           .run = run};

}  // namespace brackenmoor_dat::explorer
