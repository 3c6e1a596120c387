// `extract`: files written, decompressed, into a directory, each named by its
// id. The space they need is checked before anything is written; each file
// appears under its name only once complete; a file that fails is reported and
// the rest carry on; SIGINT and SIGTERM stop the work cleanly.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "archive_access.hpp"
#include "commands.hpp"
#include "entry_listing.hpp"
#include "file_writer_pool.hpp"
#include "free_space.hpp"
#include "id_text.hpp"
#include "interruption.hpp"
#include "output_directory.hpp"
#include "progress_bar.hpp"

namespace brackenmoor_dat::explorer {

namespace {

// The extension of every extracted file.
constexpr std::string_view EXTRACTED_FILE_EXTENSION = ".bin";

// The most bytes of files read and not yet written.
constexpr std::uint64_t MOST_BYTES_IN_FLIGHT = std::uint64_t{32} << 20;

// Threads that write the files: one per core, up to MOST_WRITER_THREADS; none
// (the files are written as they are read) on a single core.
constexpr unsigned MOST_WRITER_THREADS = 4;
std::size_t writer_threads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores <= 1 ? 0 : std::min(cores, MOST_WRITER_THREADS);
}

// The ids `options` asks for: as given, or every id of the archive in order.
std::vector<std::uint32_t> ids_to_extract(const ExtractOptions& options,
                                          const DatDatabase& database) {
  if (!options.all) return options.ids;
  std::vector<std::uint32_t> ids;
  for (const DatFileEntry& entry : sorted_entries(database.entries())) ids.push_back(entry.id);
  return ids;
}

// The most bytes that extracting `ids` can write: each file's stored size, or
// for a compressed file the smaller of its declared size and the most its
// stored stream can produce (a damaged declaration claims nothing beyond
// that). An id not in the archive, or a file whose size cannot be read,
// writes nothing.
std::uint64_t most_bytes_written(const DatDatabase& database, std::span<const std::uint32_t> ids) {
  std::uint64_t total = 0;
  for (const std::uint32_t id : ids) {
    const DatFileEntry* entry = database.entries().find(id);
    if (entry == nullptr) continue;
    const std::uint64_t declared = declared_plain_size(database, *entry).value_or(0);
    total += entry->is_compressed() ? std::min(declared, utils::most_lrs_plain_size(entry->size))
                                    : declared;
  }
  return total;
}

// True when the files fit in the free space of the output directory's file
// system; otherwise reports why not.
bool fits_in_free_space(const ExtractOptions& options, const DatDatabase& database,
                        std::span<const std::uint32_t> ids, const Console& console) {
  const auto free_bytes = free_space_for(options.output_directory);
  if (!free_bytes) {
    report_failure(console, fmt::format("finding the free space for {}", options.output_directory),
                   free_bytes.error());
    return false;
  }
  const std::uint64_t needed = most_bytes_written(database, ids);
  if (needed <= *free_bytes) return true;
  report_failure(console, fmt::format("extracting into {}", options.output_directory),
                 fmt::format("the files need {} bytes but only {} bytes are free there; nothing "
                             "was written",
                             needed, *free_bytes));
  return false;
}

}  // namespace

int run_extract(const ExtractOptions& options, const Console& console) {
  const auto database = open_archive(options.archive, console);
  if (!database) return EXIT_FAILED;
  const std::vector<std::uint32_t> ids = ids_to_extract(options, *database);
  if (!fits_in_free_space(options, *database, ids, console)) return EXIT_FAILED;
  auto directory = OutputDirectory::open(options.output_directory);
  if (!directory) {
    report_failure(console, fmt::format("creating {}", options.output_directory),
                   directory.error());
    return EXIT_FAILED;
  }

  const InterruptionCatcher interruption;
  const std::function<bool()> interrupted = [&] { return interruption.caught() != 0; };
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
  // Files are written on other threads while the next are read; what became
  // of them is taken in the order they were read.
  FileWriterPool writers(*directory, writer_threads(), MOST_BYTES_IN_FLIGHT, interrupted);
  const auto take_outcomes = [&](bool wait_for_all) {
    for (FileWriterPool::Outcome& outcome : writers.take_outcomes(wait_for_all)) {
      if (outcome.written) {
        ++extracted;
        bytes += outcome.bytes;
      } else if (!interrupted()) {
        const auto path = std::filesystem::path(options.output_directory) / outcome.name;
        report(fmt::format("writing {}", path.string()), outcome.written.error());
      }
      progress.advance();
    }
  };
  read_whole_files(*database, ids, [&](std::uint32_t id, FileContents contents) {
    if (interrupted()) return false;
    if (contents) {
      writers.write(id, format_id(id) + std::string(EXTRACTED_FILE_EXTENSION),
                    std::move(*contents));
    } else {
      take_outcomes(true);  // the files read before it are reported first
      report(fmt::format("reading file {}", format_id(id)), contents.error().message());
      progress.advance();
    }
    take_outcomes(false);
    return true;
  });
  take_outcomes(true);
  progress.clear();
  if (const int signal = interruption.caught(); signal != 0) {
    report_failure(console, "extract",
                   fmt::format("interrupted by {}: {} of {} files extracted ({} bytes), {} "
                               "failed; no file was left half written",
                               signal_name(signal), extracted, ids.size(), bytes, failed));
    return exit_status_for_signal(signal);
  }
  fmt::print(console.out, "extracted {} files ({} bytes), {} failed\n", extracted, bytes, failed);
  return failed == 0 ? EXIT_OK : EXIT_FAILED;
}

}  // namespace brackenmoor_dat::explorer
