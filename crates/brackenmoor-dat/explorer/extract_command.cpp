// `extract`: files written, decompressed, into a directory, each named by its
// id. A file that fails is reported and the rest carry on.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include <brackenmoor_dat/bulk_reader.hpp>
#include <fmt/format.h>

#include "archive_access.hpp"
#include "commands.hpp"
#include "entry_listing.hpp"
#include "id_text.hpp"
#include "output_directory.hpp"
#include "progress_bar.hpp"

namespace brackenmoor_dat::explorer {

namespace {

// The extension of every extracted file.
constexpr std::string_view EXTRACTED_FILE_EXTENSION = ".bin";

// The ids `options` asks for: as given, or every id of the archive in order.
std::vector<std::uint32_t> ids_to_extract(const ExtractOptions& options,
                                          const DatDatabase& database) {
  if (!options.all) return options.ids;
  std::vector<std::uint32_t> ids;
  for (const DatFileEntry& entry : sorted_entries(database.entries())) ids.push_back(entry.id);
  return ids;
}

}  // namespace

int run_extract(const ExtractOptions& options, const Console& console) {
  const auto database = open_archive(options.archive, console);
  if (!database) return EXIT_FAILED;
  auto directory = OutputDirectory::open(options.output_directory);
  if (!directory) {
    report_failure(console, fmt::format("creating {}", options.output_directory),
                   directory.error());
    return EXIT_FAILED;
  }

  const std::vector<std::uint32_t> ids = ids_to_extract(options, *database);
  const bool show_progress = options.all && console.err_is_terminal;
  ProgressBar progress(show_progress ? console.err : nullptr, ids.size());
  std::size_t extracted = 0;
  std::size_t failed = 0;
  std::uint64_t bytes = 0;
  const auto report = [&](std::string_view what, std::string_view message) {
    progress.clear();
    report_failure(console, what, message);
    ++failed;
  };
  // Files are read in bulk, in the order of the ids, and written as they come.
  BulkReader(*database).read_files(ids, BulkContents::Decoded, [&](std::uint32_t id,
                                                                  FileContents contents) {
    const std::string name = format_id(id) + std::string(EXTRACTED_FILE_EXTENSION);
    if (!contents) {
      report(fmt::format("reading file {}", format_id(id)), contents.error().message());
    } else if (const auto written = directory->write_file(name, *contents); !written) {
      const auto path = std::filesystem::path(options.output_directory) / name;
      report(fmt::format("writing {}", path.string()), written.error());
    } else {
      ++extracted;
      bytes += contents->size();
    }
    progress.advance();
  });
  progress.clear();
  fmt::print(console.out, "extracted {} files ({} bytes), {} failed\n", extracted, bytes, failed);
  return failed == 0 ? EXIT_OK : EXIT_FAILED;
}

}  // namespace brackenmoor_dat::explorer
