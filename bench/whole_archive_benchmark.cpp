// Whole-archive commands of the explorer as whole processes, each beside what a
// user would run instead: `extract --all` beside `tar -xf` of the same files,
// `verify` and `info --exact` beside `cat ARCHIVE > /dev/null`, `diff` of the
// archive and a changed copy beside `cat OLD NEW > /dev/null`. The archive is
// built from a real directory tree of this machine, in three layouts of its
// blocks: in order, shuffled within neighbourhoods of 64 blocks, and shuffled
// across the whole file; wall time of the child process is what is measured,
// and, apart from it, the peak memory of verify and extract.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <brackenmoor_dat/testing/archive_builder.hpp>
#include <brackenmoor_dat/testing/temporary_directory.hpp>

#include "child_process.hpp"

namespace brackenmoor_dat::bench {
namespace {

// The trees the archive is made from, and the most bytes taken from them.
constexpr const char* SOURCE_TREES[] = {"/usr/include", "/usr/share/doc", "/usr/lib/python3.11"};
constexpr std::uint64_t SOURCE_BYTES_CAP = std::uint64_t{250} << 20;
// Every COMPRESSED_EVERY-th file is stored LRS-compressed (about a twentieth).
constexpr std::size_t COMPRESSED_EVERY = 20;
constexpr std::uint32_t TREE_BLOCK_SIZE = 1024;
// In the changed copy of the archive, every CHANGED_EVERY-th file differs
// from the original (its last byte changed, or a byte added to an empty one).
constexpr std::size_t CHANGED_EVERY = 100;

// How the archives' blocks are laid out, each a row group of its own.
struct TreeLayout {
  const char* name;
  testing::BlockLayout layout;
};
constexpr TreeLayout TREE_LAYOUTS[] = {
    {"in_order", testing::BlockLayout::InOrder},
    {"neighbourhoods", testing::BlockLayout::Neighbourhoods},
    {"scattered", testing::BlockLayout::Scattered},
};
constexpr std::size_t LAYOUT_COUNT = std::size(TREE_LAYOUTS);
// The seed of the shuffled layouts.
constexpr std::uint64_t TREE_LAYOUT_SEED = 23;

// The archives of a real tree, one per layout, a changed copy of the one in
// order, and a tar of the same files, built once.
struct TreeArchives {
  testing::TemporaryDirectory directory;
  std::array<std::filesystem::path, LAYOUT_COUNT> archives;
  std::filesystem::path changed_archive;
  std::filesystem::path tar;
  std::size_t files = 0;
  std::uint64_t bytes = 0;
  std::string failure;  // why they could not be built, or empty
};

// The regular files under the source trees, in path order, up to the cap.
std::vector<std::filesystem::path> source_files(std::uint64_t& bytes) {
  std::vector<std::filesystem::path> all;
  for (const char* tree : SOURCE_TREES) {
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator walk(tree, error), end;
         !error && walk != end; walk.increment(error)) {
      if (walk->is_regular_file(error) && !walk->is_symlink(error)) all.push_back(walk->path());
    }
  }
  std::ranges::sort(all);
  std::vector<std::filesystem::path> taken;
  for (const auto& path : all) {
    std::error_code error;
    const std::uint64_t size = std::filesystem::file_size(path, error);
    if (error || ::access(path.c_str(), R_OK) != 0) continue;
    if (bytes + size > SOURCE_BYTES_CAP) break;
    bytes += size;
    taken.push_back(path);
  }
  return taken;
}

// Writes the archive of `files` to `path`, file i under id i + 1, its blocks
// laid out as `layout` says; with `changed`, every CHANGED_EVERY-th file altered.
void write_tree_archive(const std::vector<std::filesystem::path>& files,
                        const std::filesystem::path& path, const TreeLayout& layout, bool changed) {
  const bool shuffled = layout.layout != testing::BlockLayout::InOrder;
  testing::ArchiveBuilder builder(
      {.block_size = TREE_BLOCK_SIZE,
       .layout = layout.layout,
       .shuffle_seed = shuffled ? std::optional<std::uint64_t>(TREE_LAYOUT_SEED) : std::nullopt});
  for (std::size_t index = 0; index < files.size(); ++index) {
    std::ifstream input(files[index], std::ios::binary);
    std::vector<std::uint8_t> contents((std::istreambuf_iterator<char>(input)),
                                       std::istreambuf_iterator<char>());
    if (changed && index % CHANGED_EVERY == CHANGED_EVERY / 2) {
      if (contents.empty()) {
        contents.push_back(0);
      } else {
        contents.back() ^= 0xFF;
      }
    }
    builder.add_file(
        static_cast<std::uint32_t>(index + 1), std::move(contents),
        index % COMPRESSED_EVERY == 0 ? testing::Storage::Compressed : testing::Storage::Plain);
  }
  if (auto written = builder.write_to(path); !written) throw std::runtime_error(written.error());
}

std::unique_ptr<TreeArchives> build_tree_archives() {
  auto archives = std::make_unique<TreeArchives>();
  TreeArchives& built = *archives;
  try {
    const std::vector<std::filesystem::path> files = source_files(built.bytes);
    const std::filesystem::path list = built.directory / "files.txt";
    std::ofstream names(list);
    for (const auto& file : files) names << file.relative_path().string() << '\n';
    names.close();
    built.files = files.size();
    for (std::size_t layout = 0; layout < LAYOUT_COUNT; ++layout) {
      built.archives[layout] =
          built.directory / (std::string("tree-") + TREE_LAYOUTS[layout].name + ".dat");
      write_tree_archive(files, built.archives[layout], TREE_LAYOUTS[layout], false);
    }
    built.changed_archive = built.directory / "tree-changed.dat";
    write_tree_archive(files, built.changed_archive, TREE_LAYOUTS[0], true);
    built.tar = built.directory / "tree.tar";
    run_process({"tar", "-cf", built.tar.string(), "-C", "/", "-T", list.string()});
  } catch (const std::exception& error) {
    built.failure = error.what();
  }
  return archives;
}

const TreeArchives& tree_archives() {
  static const std::unique_ptr<TreeArchives> archives = build_tree_archives();
  return *archives;
}

using Paths = std::vector<std::string>;
// The command a benchmark runs, given the archives and a fresh output directory.
using Command = std::function<Paths(const TreeArchives&, const std::filesystem::path&)>;

// Runs `command` once per iteration, into a fresh directory beside the
// archives; only the child process is timed, and it must end with
// `expected_status`. With `measure_peak`, it runs under peak_memory_program
// instead, and its peak resident set is the counter peak_kib (and the time
// includes the wrapper's own start).
void time_process(benchmark::State& state, const Command& command, bool measure_peak,
                  int expected_status) {
  const TreeArchives& archives = tree_archives();
  if (!archives.failure.empty()) {
    state.SkipWithError(archives.failure.c_str());
    return;
  }
  std::size_t round = 0;
  long peak = 0;
  for (auto _ : state) {
    const std::filesystem::path output = archives.directory / ("out-" + std::to_string(round++));
    std::filesystem::create_directory(output);
    // Each command starts with nothing left to write back from the ones before
    // (the archives' building, the last output and its removal), so that no
    // side pays for the other's writing; neither waits for its own.
    ::sync();
    try {
      Paths arguments = command(archives, output);
      if (measure_peak) {
        arguments.insert(arguments.begin(), PEAK_MEMORY_PROGRAM);
        const std::filesystem::path peak_file = archives.directory / "peak.txt";
        state.SetIterationTime(run_process(arguments, peak_file.string()));
        long kib = 0;
        std::ifstream(peak_file) >> kib;
        peak = std::max(peak, kib);
      } else {
        state.SetIterationTime(run_process(arguments, "/dev/null", expected_status));
      }
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
    }
    std::filesystem::remove_all(output);
  }
  state.counters["files"] = static_cast<double>(archives.files);
  if (measure_peak) {
    state.counters["peak_kib"] = static_cast<double>(peak);
  } else {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * archives.bytes));
  }
}

// Registers `command` as tree/<name>, timed in milliseconds of wall time.
void register_command(const std::string& name, Command command, bool measure_peak = false,
                      int expected_status = 0) {
  benchmark::RegisterBenchmark(("tree/" + name).c_str(),
                               [command, measure_peak, expected_status](benchmark::State& state) {
                                 time_process(state, command, measure_peak, expected_status);
                               })
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

// The explorer's whole-archive commands on each layout, beside cat of the
// same archive, and tar -xf of the same files once.
const bool REGISTERED = [] {
  for (std::size_t layout = 0; layout < LAYOUT_COUNT; ++layout) {
    const std::string prefix = std::string(TREE_LAYOUTS[layout].name) + "/";
    const auto explorer = [layout](std::vector<std::string> arguments) -> Command {
      return
          [layout, arguments](const TreeArchives& archives, const std::filesystem::path& output) {
            Paths command{BRACKENMOOR_EXPLORER};
            for (const std::string& argument : arguments) {
              command.push_back(argument == "ARCHIVE"  ? archives.archives[layout].string()
                                : argument == "OUTPUT" ? output.string()
                                                       : argument);
            }
            return command;
          };
    };
    register_command(prefix + "extract_all",
                     explorer({"extract", "ARCHIVE", "--all", "-o", "OUTPUT"}));
    register_command(prefix + "verify", explorer({"verify", "ARCHIVE"}));
    register_command(prefix + "info_exact", explorer({"info", "ARCHIVE", "--exact"}));
    register_command(prefix + "cat_archive",
                     [layout](const TreeArchives& archives, const std::filesystem::path&) {
                       return Paths{"cat", archives.archives[layout].string()};
                     });
    // Peak memory, apart from the timings.
    register_command(prefix + "verify_memory", explorer({"verify", "ARCHIVE"}), true);
    register_command(prefix + "extract_memory",
                     explorer({"extract", "ARCHIVE", "--all", "-o", "OUTPUT"}), true);
  }
  register_command("tar_extract",
                   [](const TreeArchives& archives, const std::filesystem::path& output) {
                     return Paths{"tar", "-xf", archives.tar.string(), "-C", output.string()};
                   });
  // The archive in order beside its changed copy (one file in CHANGED_EVERY
  // differs), which diff reports with status 1, beside reading both whole.
  register_command(
      "diff",
      [](const TreeArchives& archives, const std::filesystem::path&) {
        return Paths{BRACKENMOOR_EXPLORER, "diff", archives.archives[0].string(),
                     archives.changed_archive.string()};
      },
      false, 1);
  register_command(
      "cat_both_archives", [](const TreeArchives& archives, const std::filesystem::path&) {
        return Paths{"cat", archives.archives[0].string(), archives.changed_archive.string()};
      });
  return true;
}();

}  // namespace
}  // namespace brackenmoor_dat::bench
