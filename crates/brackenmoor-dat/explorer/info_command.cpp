// `info`: the header, the entry count, the block size and the totals of the
// stored and plain sizes.
#include <cstdint>
#include <vector>

#include <fmt/format.h>

#include "archive_access.hpp"
#include "arguments.hpp"
#include "common_options.hpp"
#include "header_description.hpp"
#include "id_text.hpp"

namespace brackenmoor_dat::explorer {

extern const Command INFO_COMMAND;

namespace {

constexpr OptionDefinition EXACT_OPTION{
    .long_name = "exact", .help = "decompress every compressed file to total the true plain size"};

constexpr const OptionDefinition* OPTIONS[] = {&EXACT_OPTION};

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
  std::string_view archive;
  // Decompress every compressed file to total the plain sizes, instead of
  // reading each one's declared size.
  bool exact_plain_size = false;
};

// The sizes of every file of an archive, added up.
struct SizeTotals {
  std::uint64_t stored = 0;
  std::uint64_t plain = 0;
  std::size_t compressed_files = 0;
  std::size_t unreadable_files = 0;
};

// The totals of every file's sizes. With `exact`, every file is read whole,
// in bulk, and its plain size is the length of its bytes (a damaged file fails).
SizeTotals add_up_sizes(const DatDatabase& database, bool exact, const Console& console) {
  SizeTotals totals;
  const auto add_plain = [&](std::uint32_t id,
                             const std::expected<std::uint64_t, DatError>& plain) {
    if (plain) {
      totals.plain += *plain;
    } else {
      ++totals.unreadable_files;
      report_failure(console, fmt::format("reading file {}", format_id(id)),
                     plain.error().message());
    }
  };
  std::vector<std::uint32_t> ids_to_read;
  for (const auto& [id, entry] : database.entries()) {
    totals.stored += entry.size;
    if (entry.is_compressed()) ++totals.compressed_files;
    if (exact) {
      ids_to_read.push_back(id);
    } else {
      add_plain(id, database.declared_plain_size(entry));
    }
  }
  check_whole_files(database, ids_to_read, [&](std::uint32_t id, FileCheck check) {
    if (check) {
      add_plain(id, check->plain_size);
    } else {
      add_plain(id, std::unexpected(std::move(check).error()));
    }
    return true;
  });
  return totals;
}

int run_info(const InfoOptions& options, const Console& console) {
  const auto database = open_archive(options.archive, console);
  if (!database) return EXIT_FAILED;
  const SizeTotals totals = add_up_sizes(*database, options.exact_plain_size, console);

  std::string text = fmt::format("archive: {}\nheader (bytes 320 to 399):\n", options.archive);
  text += header_description(database->header());
  text += fmt::format("files:        {} ({} compressed)\n", database->entries().size(),
                      totals.compressed_files);
  text += fmt::format("block size:   {} bytes\n", database->header().block_size);
  text += fmt::format("stored size:  {} bytes\n", totals.stored);
  text += fmt::format(
      "plain size:   {} bytes ({})\n", totals.plain,
      options.exact_plain_size ? "decompressed" : "as declared by the compressed files");
  if (totals.unreadable_files > 0) {
    text += fmt::format("unreadable:   {} files, left out of the plain size\n",
                        totals.unreadable_files);
  }
  fmt::print(console.out, "{}", text);
  return totals.unreadable_files == 0 ? EXIT_OK : EXIT_FAILED;
}

int run(const Arguments& arguments, const Console& console) {
  return run_info(
      {.archive = arguments.operands()[0], .exact_plain_size = arguments.has(EXACT_OPTION)},
      console);
}

}  // namespace

const Command INFO_COMMAND{.name = "info",
                           .summary = "the header, entry count and total sizes",
                           .operands = ARCHIVE_OPERANDS,
                           .options = OPTIONS,
                           .description = DESCRIPTION,
                           .run = run};

}  // namespace brackenmoor_dat::explorer
