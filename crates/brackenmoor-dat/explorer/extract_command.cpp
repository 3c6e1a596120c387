// `extract`: files written, decompressed, into a directory, each named by its
// id, all in the directory or each in the folder of its type. The space they need is checked before
// anything is written; each file appears under its name only once complete; a file that fails is
// reported and the rest carry on; SIGINT and SIGTERM stop the work cleanly.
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
#include "arguments.hpp"
#include "common_options.hpp"
#include "file_layout.hpp"
#include "file_writer_pool.hpp"
#include "free_space.hpp"
#include "id_text.hpp"
#include "interruption.hpp"
#include "output_directory.hpp"
#include "progress_bar.hpp"
#include "selected_files.hpp"
#include "selection.hpp"

namespace brackenmoor_dat::explorer {

extern const Command EXTRACT_COMMAND;

namespace {

constexpr OptionDefinition OUTPUT_OPTION{
    .long_name = "output",
    .short_names = "oCd",
    .value_name = "DIR",
    .help = "the directory to write into, created when missing (default: the current directory)",
    .value_kind = ValueKind::Directory};

constexpr OptionDefinition ALL_OPTION{
    .long_name = "all", .short_names = "a", .help = "extract every file of the archive"};

constexpr const OptionDefinition* OPTIONS[] = {&TYPE_OPTION, &IDS_FROM_OPTION, &ALL_OPTION,
                                               &OUTPUT_OPTION, &LAYOUT_OPTION};

constexpr Paragraph DESCRIPTION[] = {
    {"Writes the selected files, or with --all every file, decompressed, into DIR (the current "
     "directory unless -o, -C or -d names another), which is created when missing. Each file is "
     "named by its id alone, as 0x and eight upper-case hex digits with the extension .bin "
     "(0x30000000.bin), so nothing is ever written outside DIR; with --layout type, each goes into "
     "the folder of its type byte (0x30/0x30000000.bin). An existing file of that name is "
     "replaced; a symbolic link, a hard-linked file or anything but a regular file in its place, "
     "or a type folder that is a symbolic link, is refused and left alone. Files go to standard "
     "output with cat, not here: -o - is refused."},
    SELECTION_PARAGRAPH,
    {"Nothing is written when the files would not fit: before it starts, extract adds up their "
     "sizes (the declared plain size of each compressed file) and refuses with one line giving "
     "both figures when the total exceeds the free space of DIR's file system."},
    {"Each file is written whole before it takes its name: as an unnamed file of DIR where its "
     "file system allows one (then nothing is left behind even when extract is killed), else "
     "under a temporary name in DIR (.0x30000000.bin.*.partial); a file already under the name is "
     "replaced by a rename. So a file under its final name is always whole, and an earlier copy "
     "is never cut short. SIGINT (Ctrl-C) or SIGTERM removes the file being written and ends "
     "extract with one line saying what was finished, and the exit status 130 or 143."},
    {"A file that cannot be read or written is reported on standard error and the extraction "
     "carries on with the next; the exit status is then 1. A damaged compressed file (its stream "
     "ends before its declared size) is reported by id and not written: there is deliberately no "
     "option to keep its partial bytes. At the end a summary line on standard output says how "
     "many files were extracted (and their bytes) and how many failed. With --all and standard "
     "error on a terminal, a progress bar is shown there."},
};

// What `extract` is asked, beyond its archive and its selection.
struct ExtractOptions {
  bool all = false;
  std::string output_directory;
  FileLayout layout = FileLayout::Flat;
};

std::expected<void, std::string> check(const Arguments& arguments) {
  const bool all = arguments.has(ALL_OPTION);
  const bool selected = Selection::given_in(arguments);
  if (all && selected) return std::unexpected(std::string("give a selection or --all, not both"));
  if (!all && !selected) {
    return std::unexpected(std::string(
        "give the files to extract (ids, ranges, globs, --type or --ids-from), or --all"));
  }
  if (const auto output = arguments.value(OUTPUT_OPTION)) {
    if (output->text.empty()) {
      return std::unexpected(std::string("the directory to extract into has an empty name"));
    }
    if (output->text == "-") {
      return std::unexpected(std::string(
          "refusing to extract into a directory named '-' (cat writes files to standard output)"));
    }
  }
  return {};
}

// The directory extract writes into when none is named.
constexpr std::string_view CURRENT_DIRECTORY = ".";

ExtractOptions extract_options(const Arguments& arguments) {
  const auto output = arguments.value(OUTPUT_OPTION);
  const auto layout = arguments.value(LAYOUT_OPTION);
  return ExtractOptions{.all = arguments.has(ALL_OPTION),
                        .output_directory = std::string(output ? output->text : CURRENT_DIRECTORY),
                        .layout = layout ? file_layout(layout->number) : FileLayout::Flat};
}

// The most bytes of files read and not yet written.
constexpr std::uint64_t MOST_BYTES_IN_FLIGHT = std::uint64_t{32} << 20;

// Threads that write the files: one per core, up to MOST_WRITER_THREADS; none
// (the files are written as they are read) on a single core.
constexpr unsigned MOST_WRITER_THREADS = 4;
std::size_t writer_threads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores <= 1 ? 0 : std::min(cores, MOST_WRITER_THREADS);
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
    const std::uint64_t declared = database.declared_plain_size(*entry).value_or(0);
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

int run_extract(const ExtractOptions& options, const SelectedFiles& files, const Console& console) {
  const DatDatabase& database = files.database;
  const std::vector<std::uint32_t>& ids = files.ids;
  if (!fits_in_free_space(options, database, ids, console)) return EXIT_FAILED;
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
  read_whole_files(database, ids, [&](std::uint32_t id, FileContents contents) {
    if (interrupted()) return false;
    if (contents) {
      writers.write(id, relative_path(id, options.layout), std::move(*contents));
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

int run(const Arguments& arguments, const Console& console) {
  const auto selected = open_selected_files(arguments, console);
  if (!selected) return selected.error();
  return run_extract(extract_options(arguments), *selected, console);
}

}  // namespace

const Command EXTRACT_COMMAND{.name = "extract",
                              .summary = "write files into a directory",
                              .operands = ARCHIVE_OPERANDS,
                              .further_operands = SELECTION_OPERAND,
                              .options = OPTIONS,
                              .description = DESCRIPTION,
                              .check = check,
                              .run = run};

}  // namespace brackenmoor_dat::explorer
