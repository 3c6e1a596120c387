// `info`: the header, the entry count, the block size and the totals of the
// stored and plain sizes.
#include <cstdint>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "archive_access.hpp"
#include "arguments.hpp"
#include "common_options.hpp"
#include "header_description.hpp"
#include "id_text.hpp"

namespace brackenmoor_dat::explorer {

// Adds up the stored and plain sizes over an archive's entries and prints them with the header, as
// text or as one JSON object. Control passes from `run` to run_info, which opens the archive, lets
// add_up_sizes build the totals and hands these to info_json or info_text. A file that cannot be
// read is reported on the console while the totals are being built, and is also kept in
// SizeTotals, whose list sets the exit status. The extern declaration gives the constant external
// linkage, which a const at namespace scope otherwise lacks.
extern const Command INFO_COMMAND;

namespace {

constexpr OptionDefinition EXACT_OPTION{
    .long_name = "exact", .help = "decompress every compressed file to total the true plain size"};

// The key names spelled out here repeat those built in info_json, so a key added or renamed there
// has to be changed here too.
constexpr OptionDefinition JSON_OPTION{
    .long_name = "json",
    .help =
        "print one JSON object instead, with the keys archive (its path), header (an object of "
        "the seventeen fields by name: numbers, and version_string as text beside "
        "version_string_bytes, its sixteen bytes), files, compressed_files, block_size, "
        "stored_size, plain_size (numbers), plain_size_decompressed (true with --exact) and "
        "unreadable, an array of objects with the keys id and id_hex (the id as a number and "
        "as text, \"0x30000000\") and message"};

constexpr const OptionDefinition* OPTIONS[] = {&EXACT_OPTION, &JSON_OPTION};

constexpr Term TOTALS[] = {
    {"stored size",
     "the bytes the files take in their block chains (for compressed files, the compressed "
     "length)"},
    {"plain size",
     "the bytes the files hold once decompressed. By default a compressed file counts with the "
     "plain size its LRS stream declares in its first 4 stored bytes, which costs one small read "
     "per compressed file. With --exact, every compressed file is decompressed and checked "
     "instead; this reads the whole archive, and a damaged file (its stream ends before its "
     "declared size) is reported and left out of the total."},
};

constexpr Paragraph DESCRIPTION[] = {
    {"Shows the archive header's seventeen fields (numbers in decimal and hex, the version string "
     "as printable text and as hex bytes), the number of files, the block size, and two totals "
     "over all files:",
     TOTALS},
    {"A file whose size cannot be read is reported on standard error and left out of the plain "
     "total; the exit status is then 1."},
};

// What `info` is asked.
struct InfoOptions {
  // A view that owns nothing: the text behind it must stay alive until the report, which names the
  // archive, has been built.
  std::string_view archive;
  // Decompress every compressed file to total the plain sizes, instead of
  // reading each one's declared size.
  bool exact_plain_size = false;
  bool json = false;
};

// A file whose plain size could not be had, and why.
struct UnreadableFile {
  // Kept as a number because the JSON gives it both as a number and as text.
  std::uint32_t id = 0;
  std::string message;
};

// The sizes of every file of an archive, added up.
struct SizeTotals {
  // Includes the files listed in `unreadable`, while `plain` leaves them out, so the two totals
  // may cover different sets of files.
  std::uint64_t stored = 0;
  std::uint64_t plain = 0;
  std::size_t compressed_files = 0;
  std::vector<UnreadableFile> unreadable;
};

// The totals of every file's sizes. With `exact`, every file is read whole,
// in bulk, and its plain size is the length of its bytes (a damaged file fails).
SizeTotals add_up_sizes(const DatDatabase& database, bool exact, const Console& console) {
  SizeTotals totals;
  // Both ways of finding a plain size end here, so a failure is recorded and reported alike
  // whether it came from a declared size or from a full read.
  const auto add_plain = [&](std::uint32_t id,
                             const std::expected<std::uint64_t, DatError>& plain) {
    if (plain) {
      totals.plain += *plain;
    } else {
      totals.unreadable.push_back({id, plain.error().message()});
      report_failure(console, fmt::format("reading file {}", format_id(id)),
                     plain.error().message());
    }
  };
  std::vector<std::uint32_t> ids_to_read;
  for (const auto& [id, entry] : database.entries()) {
    // The stored size and the compressed count are taken before the plain size is known, so a file
    // that proves unreadable still counts in both. With two files stored in 100 and 40 bytes, the
    // second unreadable, `stored` is 140 while `plain` holds the first file alone.
    totals.stored += entry.size;
    if (entry.is_compressed()) ++totals.compressed_files;
    if (exact) {
      ids_to_read.push_back(id);
    } else {
      add_plain(id, database.declared_plain_size(entry));
    }
  }
  // Without `exact` the list is empty and there is nothing to check, the plain sizes having been
  // added in the loop above. The callback changes `totals` with no lock of its own, so calls to it
  // must not overlap.
  check_whole_files(database, ids_to_read, [&](std::uint32_t id, FileCheck check) {
    if (check) {
      add_plain(id, check->plain_size);
    } else {
      // Rewrapped because add_plain takes an expected holding a bare size, not a FileCheck; the
      // check is not used again, so its error can be moved out.
      add_plain(id, std::unexpected(std::move(check).error()));
    }
    return true;
  });
  return totals;
}

std::string info_json(const InfoOptions& options, const DatDatabase& database,
                      const SizeTotals& totals) {
  // Made an array from the start, so that an archive without failures prints `[]`; a
  // default-constructed value would print `null`.
  nlohmann::ordered_json unreadable = nlohmann::ordered_json::array();
  for (const UnreadableFile& file : totals.unreadable) {
    unreadable.push_back(
        {{"id", file.id}, {"id_hex", format_id(file.id)}, {"message", file.message}});
  }
  // ordered_json keeps the keys in the order written here, where plain nlohmann::json would sort
  // them by name.
  const nlohmann::ordered_json info{{"archive", options.archive},
                                    {"header", header_json(database.header())},
                                    {"files", database.entries().size()},
                                    {"compressed_files", totals.compressed_files},
                                    {"block_size", database.header().block_size},
                                    {"stored_size", totals.stored},
                                    {"plain_size", totals.plain},
                                    {"plain_size_decompressed", options.exact_plain_size},
                                    {"unreadable", std::move(unreadable)}};
  // dump(2) indents by two spaces and ends without a newline, so one is added.
  return info.dump(2) + "\n";
}

std::string info_text(const InfoOptions& options, const DatDatabase& database,
                      const SizeTotals& totals) {
  // Both ends of the range count, which makes 80 bytes: 16 for the version string and 64 for the
  // other sixteen fields.
  std::string text = fmt::format("archive: {}\nheader (bytes 320 to 399):\n", options.archive);
  // The description has to end with a newline, as the files line is appended straight after it.
  // From there on the labels are padded to fourteen columns to line up the values.
  text += header_description(database.header());
  text += fmt::format("files:        {} ({} compressed)\n", database.entries().size(),
                      totals.compressed_files);
  text += fmt::format("block size:   {} bytes\n", database.header().block_size);
  text += fmt::format("stored size:  {} bytes\n", totals.stored);
  text += fmt::format(
      "plain size:   {} bytes ({})\n", totals.plain,
      options.exact_plain_size ? "decompressed" : "as declared by the compressed files");
  // The line is left out when nothing failed, whereas the JSON form then still has its key, with
  // an empty array.
  if (!totals.unreadable.empty()) {
    text += fmt::format("unreadable:   {} files, left out of the plain size\n",
                        totals.unreadable.size());
  }
  return text;
}

int run_info(const InfoOptions& options, const Console& console) {
  const auto database = open_archive(options.archive, console);
  if (!database) return EXIT_FAILED;
  // The totals are complete before anything goes to standard output, so the failures of single
  // files are reported ahead of the report itself.
  const SizeTotals totals = add_up_sizes(*database, options.exact_plain_size, console);
  fmt::print(
      console.out, "{}",
      options.json ? info_json(options, *database, totals) : info_text(options, *database, totals));
  // The report is printed in full even when files were unreadable; the status alone then marks the
  // run as failed.
  return totals.unreadable.empty() ? EXIT_OK : EXIT_FAILED;
}

// Takes the first operand without checking that there is one, so ARCHIVE_OPERANDS in the command
// below must keep requiring it.
int run(const Arguments& arguments, const Console& console) {
  return run_info({.archive = arguments.operands()[0],
                   .exact_plain_size = arguments.has(EXACT_OPTION),
                   .json = arguments.has(JSON_OPTION)},
                  console);
}

}  // namespace

// Stands last because it refers to `run` and the tables above, which are local to this file and
// reached through this constant. An option that `run` asks about must also be in OPTIONS.
const Command INFO_COMMAND{.name = "info",
                           .summary = "the header, entry count and total sizes",
                           .operands = ARCHIVE_OPERANDS,
                           .options = OPTIONS,
                           .description = DESCRIPTION,
                           .run = run};

}  // namespace brackenmoor_dat::explorer
