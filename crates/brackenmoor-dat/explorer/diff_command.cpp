// `diff`: what changed between two versions of an archive, file by file, with
// a summary, and for the files whose records can be decoded, record by record.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "archive_access.hpp"
#include "archive_comparison.hpp"
#include "arguments.hpp"
#include "common_options.hpp"
#include "file_damage.hpp"
#include "id_text.hpp"
#include "progress_bar.hpp"
#include "record_diff.hpp"
#include "selection.hpp"

namespace brackenmoor_dat::explorer {

// A const object at namespace scope has internal linkage by default. Declaring it extern first
// gives the definition at the end of the file external linkage, so other translation units can
// refer to the command.
extern const Command DIFF_COMMAND;

namespace {

// The archives differ; trouble (a usage error, an archive that cannot be
// opened, a file that cannot be read) is EXIT_USAGE, as with diff and cmp.
constexpr int EXIT_DIFFERENT = 1;
// Every failing path in run and run_diff returns this, as do the selection errors made here, which
// keeps status 1 free to mean a difference alone.
constexpr int EXIT_TROUBLE = EXIT_USAGE;

// The order matters: run takes OLD as operand 0 and NEW as operand 1. Operands after these two
// belong to the selection.
constexpr OperandDefinition OPERANDS[] = {{.name = "OLD"}, {.name = "NEW"}};

// With --json it drops the "files" key instead of the file lines. check refuses it together with
// --records or --quiet.
constexpr OptionDefinition STAT_OPTION{.long_name = "stat",
                                       .help = "print the summary line alone, without the files"};

constexpr OptionDefinition RECORDS_OPTION{
    .long_name = "records",
    .help =
        "also compare the records of the files whose records can be decoded (the combat maneuver "
        "table) and list the rows added, removed and changed"};

constexpr OptionDefinition JSON_OPTION{
    .long_name = "json",
    .help = "print one JSON object with the same facts instead; its keys are listed below"};

// Beyond silencing the output, this sets stop_at_first_content_difference for the comparison and
// keeps the progress bar off.
constexpr OptionDefinition QUIET_OPTION{
    .long_name = "quiet",
    .short_names = "q",
    .help =
        "print nothing and stop at the first difference in the files' contents: the exit status "
        "alone tells"};

// check and run look at the first four. The last two are not looked at here: they are left to
// Selection::read, which gets the same arguments.
constexpr const OptionDefinition* OPTIONS[] = {&STAT_OPTION,  &RECORDS_OPTION, &JSON_OPTION,
                                               &QUIET_OPTION, &TYPE_OPTION,    &IDS_FROM_OPTION};

// These terms repeat by hand the wording of CHANGE_NAMES and change_text. Nothing ties them
// together, so a wording changed there has to be changed here as well.
constexpr Term CHANGES[] = {
    {"added", "only NEW holds the file"},
    {"removed", "only OLD holds the file"},
    {"content changed",
     "both hold it and its plain bytes (decompressed) differ; the plain sizes and the entry's "
     "fields that changed too are named"},
    {"metadata only",
     "the plain bytes are the same, but the entry's compression, flags, stored size, timestamp "
     "or version differ (named with their old and new values)"},
    {"damaged in old, new, both",
     "the file cannot be read whole there; the reason is the one verify gives (chain past end "
     "of file, damaged block chain, short stream), followed by the error"},
};

// These describe the keys that comparison_json, difference_json, entry_json and damage_json write,
// and those a record differ adds. A key added or renamed in one of them needs its term here.
constexpr Term JSON_KEYS[] = {
    {"old, new", "the paths of the archives, as given"},
    {"files_compared", "the files compared"},
    {"added, removed, content_changed, metadata_only, damaged, unchanged",
     "how many files of each kind, as the summary line counts them"},
    {"same_contents", "true when the exit status is 0"},
    {"files",
     "(left out with --stat) one object per file listed, in id order, with the keys below"},
    {"id, id_hex", "the file id as a number and as 0x and eight hex digits"},
    {"change", "added, removed, content_changed, metadata_only or damaged"},
    {"old, new (of a file)",
     "the file's entry in each archive that holds it: id, id_hex, flags, offset, size (stored), "
     "timestamp, version and compressed, as ls --json gives them"},
    {"fields",
     "the entry fields that changed: compression, flags, stored_size, timestamp, version"},
    {"old_plain_size, new_plain_size", "with content_changed, the plain sizes"},
    {"old_damage, new_damage",
     "with damaged, an object with reason and message for each side, or null where sound"},
    {"records",
     "with --records, for a file whose records can be decoded: record_type (\"combat maneuver "
     "table\") and either error or the changes. For the table: old_table_id, new_table_id, "
     "old_row_count, new_row_count (null where absent), added, removed, changed (counts), "
     "reordered (the same rows in another order) and rows, each with change and its old and new "
     "rows as cmt --json gives rows"},
};

constexpr Paragraph DESCRIPTION[] = {
    {"Compares two versions of an archive, OLD and NEW, and lists each file that is not the same "
     "in both, one line per file in id order: its id and how it changed:",
     CHANGES},
    {"A summary line follows: the files compared (each that either archive holds, of those "
     "selected) and how many of each kind, and unchanged. The offset of a file's block chain is "
     "not compared, so a file moved within the archive is unchanged. The files that both "
     "archives hold are read out of both at once and compared as they come, so that memory "
     "stays bounded whatever the archives' sizes; the files only one holds are not read. With "
     "standard error on a terminal, a progress bar is shown there."},
    {"With --records, a file whose records can be decoded is compared record by record too, "
     "below its line. Today that is the combat maneuver table (0x30000000): the rows added, "
     "removed and changed, with the names cmt shows. A row changed in place keeps its stance, "
     "height and attack type and either its motion or its minimum skill; a changed cell shows "
     "'old -> new'."},
    {"Files are selected by ids, ranges and globs given after the two archives, by --type and "
     "by --ids-from, in any mix, as for the other commands; only they are compared. A selection "
     "that matches no file of either archive, or names an id that neither holds, is trouble. "
     "The forms given after the archives:",
     SELECTION_FORMS},
    {"With --json, one JSON object holds the same facts, with these keys:", JSON_KEYS},
    {"Exit status, as with diff and cmp: 0 when the archives hold the same files with the same "
     "plain bytes (changes of metadata alone are listed but do not count), 1 when they differ (a "
     "damaged file counts as a difference), 2 on trouble: a usage error, an archive that cannot "
     "be opened, a file that cannot be read for another reason than damage (a read error, "
     "memory exhausted), or output that cannot be written."},
};

// Refuses options that contradict each other. --json passes with either --stat or --records, since
// the JSON report honours both.
std::expected<void, std::string> check(const Arguments& arguments) {
  // Each of the three shapes output that --quiet suppresses: run_diff returns its status before it
  // looks at any of them.
  if (arguments.has(QUIET_OPTION) &&
      (arguments.has(STAT_OPTION) || arguments.has(JSON_OPTION) || arguments.has(RECORDS_OPTION))) {
    return std::unexpected(
        std::string("--quiet prints nothing: give it without --stat, --json and --records"));
  }
  // Record changes stand below a file's line, or inside its object in "files", and --stat leaves
  // out both. The records would be read and compared for nothing.
  if (arguments.has(STAT_OPTION) && arguments.has(RECORDS_OPTION)) {
    return std::unexpected(
        std::string("--stat prints the summary alone: give it without --records"));
  }
  return {};
}

// What `diff` is asked.
struct DiffRequest {
  // The paths are views, not copies: the text behind them has to outlive the request, which lives
  // for the run_diff call.
  std::string_view old_path;
  std::string_view new_path;
  bool stat = false;
  bool records = false;
  bool json = false;
  // The comparison may then end early, so its counts need not cover all the files selected.
  // run_diff must return before printing them.
  bool quiet = false;
};

// The record changes shown below a file's line, for --records.
struct FileRecords {
  // The id of the difference these changes belong to; take_records_of pairs the two by it.
  std::uint32_t id = 0;
  // A view of the differ's name, so the text behind that name has to last until the report is
  // written.
  std::string_view record_type;
  // The error is a message for the user, shown where the changes would stand: one side could not
  // be read, or the differ refused the bytes. It does not affect the exit status, which is settled
  // before the records are compared.
  std::expected<RecordChanges, std::string> changes;
};

// The names of a kind of change or of an entry field: its JSON key and its words in text.
struct Names {
  // Despite the name this is also used as a JSON value: for a file's "change" and for the elements
  // of its "fields".
  std::string_view key;
  std::string_view text;
};

// By FileChange.
constexpr Names CHANGE_NAMES[] = {
    {"added", "added"},
    {"removed", "removed"},
    {"content_changed", "content changed"},
    {"metadata_only", "metadata only"},
    {"damaged", "damaged"},
};

// By EntryField.
constexpr Names FIELD_NAMES[] = {
    {"compression", "compressed"}, {"flags", "flags"},     {"stored_size", "stored size"},
    {"timestamp", "timestamp"},    {"version", "version"},
};

// The enumerator's value is the index and is not range checked, so CHANGE_NAMES must keep the
// order of FileChange, and a new kind needs its row at the matching position.
const Names& names_of(FileChange change) { return CHANGE_NAMES[static_cast<std::size_t>(change)]; }
// The same rule binds FIELD_NAMES to EntryField. Key and text differ for the compression so that
// the text reads "compressed no -> yes".
const Names& names_of(EntryField field) { return FIELD_NAMES[static_cast<std::size_t>(field)]; }

// A field's value as text: yes or no for the compression, the flags in hex,
// the rest in decimal.
std::string field_value_text(EntryField field, const DatFileEntry& entry) {
  // There is no default label, so a compiler that checks switches over enums can point out a field
  // added later.
  switch (field) {
    case EntryField::Compression: return entry.is_compressed() ? "yes" : "no";
    // The flags are written like an id, with 0x and eight digits: 0x10 becomes 0x00000010.
    case EntryField::Flags: return format_id(entry.bit_flags);
    case EntryField::StoredSize: return fmt::to_string(entry.size);
    case EntryField::Timestamp: return fmt::to_string(entry.timestamp);
    case EntryField::Version: return fmt::to_string(entry.version);
  }
  // Reached only with a value that is none of the enumerators; a string has to be returned on that
  // path too.
  return "";
}

// "timestamp 3 -> 9" for a field that changed.
std::string field_change_text(EntryField field, const DatFileEntry& old_entry,
                              const DatFileEntry& new_entry) {
  return fmt::format("{} {} -> {}", names_of(field).text, field_value_text(field, old_entry),
                     field_value_text(field, new_entry));
}

// What follows the id on a file's line.
std::string change_text(const FileDifference& difference) {
  // The parts for the parentheses: the plain size first, then the entry fields in the order
  // changed_fields gives them, as in "content changed (plain size 12 -> 20, stored size 12 ->
  // 20)".
  std::vector<std::string> details;
  // Bytes can differ at the same length. Then no size is named, and if no entry field changed
  // either, the line says just "content changed".
  if (difference.change == FileChange::ContentChanged &&
      difference.old_plain_size != difference.new_plain_size) {
    details.push_back(
        fmt::format("plain size {} -> {}", difference.old_plain_size, difference.new_plain_size));
  }
  // An added or removed file has an entry on one side alone, so there is nothing to compare, and
  // the dereferences below need both.
  if (difference.old_entry && difference.new_entry) {
    // This is not limited to metadata changes: a file whose content changed names its changed
    // fields too, as in "content changed (timestamp 5 -> 6)".
    for (const EntryField field : changed_fields(*difference.old_entry, *difference.new_entry)) {
      details.push_back(field_change_text(field, *difference.old_entry, *difference.new_entry));
    }
  }
  // Without the test for an empty list, a file with no details would end in " ()".
  const std::string detail_text =
      details.empty() ? std::string() : fmt::format(" ({})", fmt::join(details, ", "));
  // The lines for damaged files, below, give the reasons instead of the details; the JSON report
  // still lists their changed fields.
  if (difference.change != FileChange::Damaged) {
    return std::string(names_of(difference.change).text) + detail_text;
  }
  // This has to come before the one-sided return, which would name the old side and drop the new
  // one.
  if (difference.old_damage && difference.new_damage) {
    return fmt::format("damaged in both: in old {}; in new {}", damage_text(*difference.old_damage),
                       damage_text(*difference.new_damage));
  }
  // Precondition: a damaged difference has damage on at least one side. With none on the old side,
  // new_damage is dereferenced without a test.
  return difference.old_damage ? "damaged in old: " + damage_text(*difference.old_damage)
                               : "damaged in new: " + damage_text(*difference.new_damage);
}

// The arguments fill the placeholders by position, so both have to be kept in the same order. The
// text ends its own line, as it is the whole output with --stat.
std::string summary_text(const ArchiveComparison& comparison) {
  return fmt::format(
      "compared {} files: {} added, {} removed, {} content changed, {} metadata only, {} "
      "damaged, {} unchanged\n",
      comparison.files_compared, comparison.count(FileChange::Added),
      comparison.count(FileChange::Removed), comparison.count(FileChange::ContentChanged),
      comparison.count(FileChange::MetadataOnly), comparison.count(FileChange::Damaged),
      comparison.unchanged());
}

// `text`'s lines, each indented by two spaces.
std::string indented(std::string_view text) {
  // Empty text never enters the loop, which also keeps size() - 1 below from wrapping around.
  std::string lines;
  while (!text.empty()) {
    // The line's length with its newline, or the rest of the text if there is none: find then
    // gives npos, and min picks the last position. "a\nb" is cut at min(1, 2) + 1 = 2, then "b" at
    // min(npos, 0) + 1 = 1. The result is at least 1, so each pass shortens the text.
    const std::size_t end = std::min(text.find('\n'), text.size() - 1) + 1;
    lines += "  ";
    lines += text.substr(0, end);
    text.remove_prefix(end);
  }
  return lines;
}

// The record changes of `difference` if they are at the front of `records`
// (in id order, as the differences are), taking them from there; else null.
const FileRecords* take_records_of(const FileDifference& difference,
                                   std::span<const FileRecords>& records) {
  // Only the front is looked at, so callers must pass every difference in id order. If one that
  // has records were skipped, its records would stay in front and hide all the later ones.
  if (records.empty() || records.front().id != difference.id) return nullptr;
  const FileRecords* file_records = &records.front();
  // The span is taken by reference, so this moves the caller's view on. The elements stay where
  // they are, and the pointer returned remains good as long as the array behind the span.
  records = records.subspan(1);
  return file_records;
}

std::string comparison_text(const ArchiveComparison& comparison,
                            std::span<const FileRecords> records, bool stat) {
  std::string text;
  if (!stat) {
    for (const FileDifference& difference : comparison.differences) {
      text += fmt::format("{}: {}\n", format_id(difference.id), change_text(difference));
      // Without --records the span is empty, and this gives null for each file.
      if (const FileRecords* file_records = take_records_of(difference, records)) {
        // The text of the changes is expected to end its own lines. An error message has no
        // newline, and without the one added the next line would run on behind it.
        text += indented(file_records->changes ? file_records->changes->text
                                               : file_records->changes.error() + "\n");
      }
    }
  }
  return text + summary_text(comparison);
}

// Each inner pair starts with a string, which makes nlohmann::json build an object and not an
// array. The offset is included although a changed offset alone does not count as a difference.
nlohmann::ordered_json entry_json(const DatFileEntry& entry) {
  return {{"id", entry.id},           {"id_hex", format_id(entry.id)},
          {"flags", entry.bit_flags}, {"offset", entry.offset},
          {"size", entry.size},       {"timestamp", entry.timestamp},
          {"version", entry.version}, {"compressed", entry.is_compressed()}};
}

// A sound side becomes an explicit null, so a damaged file has both damage keys.
nlohmann::ordered_json damage_json(const std::optional<FileDamage>& damage) {
  if (!damage) return nullptr;
  return {{"reason", damage->reason}, {"message", damage->message}};
}

// Which keys a file's object has depends on its kind of change. `records` is null when there are
// no record changes to show, and the "records" key is then left out.
nlohmann::ordered_json difference_json(const FileDifference& difference,
                                       const FileRecords* records) {
  nlohmann::ordered_json file{{"id", difference.id},
                              {"id_hex", format_id(difference.id)},
                              {"change", names_of(difference.change).key}};
  if (difference.old_entry) file["old"] = entry_json(*difference.old_entry);
  if (difference.new_entry) file["new"] = entry_json(*difference.new_entry);
  // A file in both archives has "fields" even if none changed, as an empty array; an added or
  // removed file lacks the key.
  if (difference.old_entry && difference.new_entry) {
    nlohmann::ordered_json fields = nlohmann::ordered_json::array();
    for (const EntryField field : changed_fields(*difference.old_entry, *difference.new_entry)) {
      fields.push_back(names_of(field).key);
    }
    file["fields"] = std::move(fields);
  }
  // The sizes are given even when they are equal, unlike in the text output.
  if (difference.change == FileChange::ContentChanged) {
    file["old_plain_size"] = difference.old_plain_size;
    file["new_plain_size"] = difference.new_plain_size;
  }
  if (difference.change == FileChange::Damaged) {
    file["old_damage"] = damage_json(difference.old_damage);
    file["new_damage"] = damage_json(difference.new_damage);
  }
  if (records != nullptr) {
    nlohmann::ordered_json changes{{"record_type", records->record_type}};
    if (records->changes) {
      // Merges the differ's keys into the object beside record_type. update throws on anything but
      // an object, so a differ has to supply one.
      changes.update(records->changes->json);
    } else {
      changes["error"] = records->changes.error();
    }
    file["records"] = std::move(changes);
  }
  return file;
}

std::string comparison_json(const DiffRequest& request, const ArchiveComparison& comparison,
                            std::span<const FileRecords> records) {
  // An ordered_json keeps the keys in the order written here. At this level "old" and "new" are
  // paths; inside a file's object they are entries.
  nlohmann::ordered_json report{{"old", request.old_path},
                                {"new", request.new_path},
                                {"files_compared", comparison.files_compared},
                                {"added", comparison.count(FileChange::Added)},
                                {"removed", comparison.count(FileChange::Removed)},
                                {"content_changed", comparison.count(FileChange::ContentChanged)},
                                {"metadata_only", comparison.count(FileChange::MetadataOnly)},
                                {"damaged", comparison.count(FileChange::Damaged)},
                                {"unchanged", comparison.unchanged()},
                                {"same_contents", comparison.same_contents()}};
  if (!request.stat) {
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    for (const FileDifference& difference : comparison.differences) {
      // The call is made for every difference in turn, as take_records_of needs; `records` is this
      // function's own copy of the span and shrinks as it goes.
      files.push_back(difference_json(difference, take_records_of(difference, records)));
    }
    report["files"] = std::move(files);
  }
  return report.dump(2) + "\n";
}

// A file's plain bytes in one archive, for its record differ: nothing where
// the archive lacks it, or the message of why it cannot be read.
std::expected<std::optional<std::vector<std::uint8_t>>, std::string> record_file_bytes(
    const DatDatabase& database, std::uint32_t id, std::string_view side) {
  // A missing file is a success without bytes, not an error, so that an added or removed file can
  // be compared with nothing.
  if (database.entries().find(id) == nullptr) return std::nullopt;
  auto contents = read_whole_file(database, id);
  if (!contents) {
    return std::unexpected(
        fmt::format("the {} file cannot be read: {}", side, contents.error().message()));
  }
  // `contents` is not const so that the bytes can be moved out of it; a file read whole may be
  // large.
  return std::move(*contents);
}

// The record changes of each file listed that a record differ compares and
// that was added, removed or changed in content, in id order.
std::vector<FileRecords> compare_records(const DatDatabase& old_database,
                                         const DatDatabase& new_database,
                                         const ArchiveComparison& comparison) {
  std::vector<FileRecords> records;
  for (const FileDifference& difference : comparison.differences) {
    const RecordDiffer* differ = find_record_differ(difference.id);
    // With metadata alone changed the plain bytes are equal, so the records are too. A damaged
    // file cannot be read whole on at least one side.
    if (differ == nullptr || difference.change == FileChange::MetadataOnly ||
        difference.change == FileChange::Damaged) {
      continue;
    }
    FileRecords file{.id = difference.id, .record_type = differ->name, .changes = {}};
    // Both files are held whole here, after compare_archives has been through them. Only ids with
    // a record differ reach this point, which limits the memory it takes.
    const auto old_bytes = record_file_bytes(old_database, difference.id, "old");
    const auto new_bytes = record_file_bytes(new_database, difference.id, "new");
    // When neither side can be read, the old side's message is the one reported.
    if (!old_bytes) {
      file.changes = std::unexpected(old_bytes.error());
    } else if (!new_bytes) {
      file.changes = std::unexpected(new_bytes.error());
    } else {
      // Keeps a missing file, a default RecordFileBytes, apart from a present one of zero bytes,
      // an empty span. The spans borrow from old_bytes and new_bytes, which end with this pass, so
      // what compare returns must not refer to them.
      const auto view = [](const std::optional<std::vector<std::uint8_t>>& bytes) {
        return bytes ? RecordFileBytes(std::span(*bytes)) : RecordFileBytes();
      };
      file.changes = differ->compare(view(*old_bytes), view(*new_bytes));
    }
    // Appending in the order of the differences keeps the id order that take_records_of relies on.
    records.push_back(std::move(file));
  }
  return records;
}

// The ids the selection picks in either archive, ascending; trouble when it
// matches nothing there, or names an id that neither archive holds.
std::expected<std::vector<std::uint32_t>, SelectionError> selected_ids(
    const Selection& selection, const DiffRequest& request, const DatDatabase& old_database,
    const DatDatabase& new_database) {
  // Each archive is resolved by itself, as a glob may match different files in each. Ids named
  // outright may come back though the archive lacks them, hence the checks below.
  const std::vector<std::uint32_t> in_old = selection.resolve(old_database.entries());
  const std::vector<std::uint32_t> in_new = selection.resolve(new_database.entries());
  std::vector<std::uint32_t> ids;
  // set_union needs both inputs ascending and yields an id found in both once: {1, 3} and {1, 2}
  // give {1, 2, 3}.
  std::ranges::set_union(in_old, in_new, std::back_inserter(ids));
  const std::string what =
      fmt::format("selecting files of {} and {}", request.old_path, request.new_path);
  const auto held = [&](std::uint32_t id) {
    return old_database.entries().find(id) != nullptr || new_database.entries().find(id) != nullptr;
  };
  const auto unheld = std::ranges::count_if(ids, [&](std::uint32_t id) { return !held(id); });
  // Covers two cases: no id was picked at all, where 0 == 0, and every id named is held by neither
  // archive. Without a selection, two empty archives are not trouble.
  if (selection.given() && unheld == static_cast<std::ptrdiff_t>(ids.size())) {
    return std::unexpected(SelectionError{
        EXIT_TROUBLE, what, fmt::format("nothing matches {}", selection.description())});
  }
  // Here some ids are held and some are not. One unheld id is enough to refuse the run, so a
  // mistyped id is not silently left out.
  if (unheld > 0) {
    // The search cannot come up empty, since unheld is above zero. The ids ascend, so this is the
    // lowest: with 0x7F000000 and 0x7F000001 unheld the message names the first and "1 more".
    const std::uint32_t first =
        *std::ranges::find_if(ids, [&](std::uint32_t id) { return !held(id); });
    std::string message = fmt::format("neither archive holds {}", format_id(first));
    if (unheld > 1) message += fmt::format(" (nor {} more ids named)", unheld - 1);
    return std::unexpected(SelectionError{EXIT_TROUBLE, what, std::move(message)});
  }
  return ids;
}

int run_diff(const DiffRequest& request, const Selection& selection, const Console& console) {
  // No message is written here when an archive does not open; open_archive gets the console for
  // that. NEW is not tried once OLD has failed.
  const auto old_database = open_archive(request.old_path, console);
  if (!old_database) return EXIT_TROUBLE;
  const auto new_database = open_archive(request.new_path, console);
  if (!new_database) return EXIT_TROUBLE;
  const auto ids = selected_ids(selection, request, *old_database, *new_database);
  if (!ids) {
    report_selection_error(ids.error(), console);
    return EXIT_TROUBLE;
  }

  // The total for the progress bar. Files held by one archive alone are not read, so they are not
  // counted as steps; each comparison adds 0 or 1.
  std::size_t files_in_both = 0;
  for (const std::uint32_t id : *ids) {
    files_in_both +=
        old_database->entries().find(id) != nullptr && new_database->entries().find(id) != nullptr;
  }
  // A null stream means that no bar is drawn.
  ProgressBar progress(console.err_is_terminal && !request.quiet ? console.err : nullptr,
                       files_in_both);
  const ComparisonOptions options{.stop_at_first_content_difference = request.quiet};
  const auto comparison = compare_archives(
      {*old_database, request.old_path}, {*new_database, request.new_path}, *ids,
      [&progress] { progress.advance(); }, options);
  // Done before the result is looked at, so that neither an error message nor the report is mixed
  // with what is left of the bar.
  progress.clear();
  // Damage does not lead here: it is recorded as a difference in the comparison. This is for
  // failures that leave no result to report.
  if (!comparison) {
    report_failure(console, comparison.error().what, comparison.error().message);
    return EXIT_TROUBLE;
  }
  // Taken from the contents alone, so changes of metadata give 0. It is settled before the records
  // are compared, and a table that does not decode leaves it as it is.
  const int status = comparison->same_contents() ? EXIT_OK : EXIT_DIFFERENT;
  if (request.quiet) return status;
  const std::vector<FileRecords> records =
      request.records ? compare_records(*old_database, *new_database, *comparison)
                      : std::vector<FileRecords>();
  // The report is built whole and printed in one go, after the steps above that can end in
  // trouble, so those leave standard output empty.
  fmt::print(console.out, "{}",
             request.json ? comparison_json(request, *comparison, records)
                          : comparison_text(*comparison, records, request.stat));
  return status;
}

int run(const Arguments& arguments, const Console& console) {
  // The selection may read ids from standard input or a list. A failure there ends the run before
  // either archive is opened.
  const auto selection = Selection::read(arguments, console.in);
  if (!selection) {
    report_selection_error(selection.error(), console);
    return EXIT_TROUBLE;
  }
  // The indexing assumes that both operands are present; OPERANDS declares them as required for
  // the command.
  const DiffRequest request{.old_path = arguments.operands()[0],
                            .new_path = arguments.operands()[1],
                            .stat = arguments.has(STAT_OPTION),
                            .records = arguments.has(RECORDS_OPTION),
                            .json = arguments.has(JSON_OPTION),
                            .quiet = arguments.has(QUIET_OPTION)};
  return run_diff(request, *selection, console);
}

}  // namespace

// failure_status is set because status 1 already means that the archives differ.
const Command DIFF_COMMAND{.name = "diff",
                           .summary = "show what changed between two versions of an archive",
                           .operands = OPERANDS,
                           .further_operands = SELECTION_OPERAND,
                           .options = OPTIONS,
                           .description = DESCRIPTION,
                           .check = check,
                           .run = run,
                           .failure_status = EXIT_TROUBLE};

}  // namespace brackenmoor_dat::explorer
