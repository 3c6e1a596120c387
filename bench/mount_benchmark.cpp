// The explorer's mount, each beside what a user would do without it: `cat
// MOUNTPOINT/*` beside `cat ARCHIVE` (and `cat` of an extracted copy's files,
// which pays cat's own cost per file), with the mount's peak memory against
// its bound; random 4 KiB slices of big files stored plain read through the
// mount beside the same slices read with pread from an extracted copy; and
// `ls -l` of the 100,000-file archive's mount beside `ls -l` of a folder of
// 100,000 empty files.
//
// The reads come cold and warm. Cold, each timed round has a fresh mount, so
// that every byte comes through FUSE, a round trip to the mount for each
// read the kernel makes; warm, one mount is read once before the rounds and
// then again in each, as a user who greps a mount twice meets it, every byte
// then coming from the kernel's cache. Cold reads are also timed on the
// archive with its blocks scattered across the file. Beside them, one round
// trip alone (statfs, which the kernel never caches), the floor of every
// cold read. Mounting and unmounting are not timed. Skipped where mounting
// is not possible.
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <brackenmoor_dat/brackenmoor_dat.hpp>
#include <brackenmoor_dat/testing/mount_process.hpp>
#include <brackenmoor_dat/testing/prng.hpp>
#include <brackenmoor_dat/testing/temporary_directory.hpp>

#include "benchmark_archives.hpp"
#include "child_process.hpp"
#include "tree_archives.hpp"

namespace brackenmoor_dat::bench {
namespace {

namespace fs = std::filesystem;
using testing::MountProcess;

// The cache of the mount whose peak memory is measured: smaller than the
// tree's compressed files, so that it fills and evicts.
constexpr std::uint64_t MEASURED_CACHE_MIB = 8;
// What the mount may use beyond its cache.
constexpr std::uint64_t MEMORY_ABOVE_CACHE_MIB = 32;

constexpr std::size_t SLICE_COUNT = 1000;
constexpr std::size_t SLICE_LENGTH = 4096;
// Files stored plain at least this large take the slices.
constexpr std::uint64_t BIG_FILE = std::uint64_t{1} << 20;

constexpr std::size_t EMPTY_FILE_COUNT = 100'000;

// The tree archive in order, and with its blocks scattered across the file.
constexpr std::size_t IN_ORDER = 0;
constexpr std::size_t SCATTERED = 2;
static_assert(TREE_LAYOUTS[IN_ORDER].layout == testing::BlockLayout::InOrder);
static_assert(TREE_LAYOUTS[SCATTERED].layout == testing::BlockLayout::Scattered);

// How a timed round finds the mount.
enum class Reads {
  // A fresh mount each round: every byte through FUSE.
  Cold,
  // One mount, read once before the rounds: every byte from the kernel's cache.
  Warm,
};

// A mount of `archive`, or nothing after skipping the benchmark with why.
std::unique_ptr<MountProcess> mount_or_skip(benchmark::State& state, const fs::path& archive,
                                            const std::vector<std::string>& options = {}) {
  auto mount = std::make_unique<MountProcess>(BRACKENMOOR_EXPLORER, archive, options);
  if (mount->serving()) return mount;
  state.SkipWithError(("the archive cannot be mounted here: " + mount->log()).c_str());
  return nullptr;
}

// The processor time the mounts took, per round: what the mount's own work
// costs, beside the wait for the kernel's round trips.
void count_mount_processor_time(benchmark::State& state, double seconds) {
  state.counters["mount_cpu_ms"] =
      state.iterations() == 0 ? 0 : 1000 * seconds / static_cast<double>(state.iterations());
}

bool tree_archives_or_skip(benchmark::State& state) {
  if (tree_archives().failure.empty()) return true;
  state.SkipWithError(tree_archives().failure.c_str());
  return false;
}

// Runs a timed round of each iteration on a mount of `archive` as `reads`
// says, the mount's processor time counted; `round` reads the mount at its
// path and gives the seconds it took. Returns false after skipping.
template <typename Round>
bool time_mount_rounds(benchmark::State& state, const fs::path& archive, Reads reads,
                       const std::vector<std::string>& options, Round round) {
  double mount_seconds = 0;
  std::unique_ptr<MountProcess> kept;
  if (reads == Reads::Warm) {
    kept = mount_or_skip(state, archive, options);
    if (!kept) return false;
    round(*kept);
    mount_seconds -= kept->processor_seconds().value_or(0);
  }
  for (auto _ : state) {
    std::unique_ptr<MountProcess> fresh;
    if (reads == Reads::Cold) {
      fresh = mount_or_skip(state, archive, options);
      if (!fresh) return false;
    }
    MountProcess& mount = reads == Reads::Cold ? *fresh : *kept;
    state.SetIterationTime(round(mount));
    if (fresh) mount_seconds += fresh->processor_seconds().value_or(0);
  }
  if (kept) mount_seconds += kept->processor_seconds().value_or(0);
  count_mount_processor_time(state, mount_seconds);
  return true;
}

// The files of the tree that are not empty, each of which a cold read
// fetches in at least one round trip.
std::size_t files_with_bytes() {
  static const std::size_t count = [] {
    const auto database = DatDatabase::open(tree_archives().archive);
    if (!database) return std::size_t{0};
    std::size_t files = 0;
    for (const auto& [id, entry] : database->entries()) files += entry.size > 0 ? 1 : 0;
    return files;
  }();
  return count;
}

// `cat MOUNTPOINT/*` of the tree archive in `layout`; cold on the in-order
// archive, the mount's peak memory beside its bound.
void mount_cat_all(benchmark::State& state, std::size_t layout, Reads reads) {
  if (!tree_archives_or_skip(state)) return;
  const TreeArchives& archives = tree_archives();
  const bool measure_peak = layout == IN_ORDER && reads == Reads::Cold;
  std::uint64_t peak_kib = 0;
  const auto cat = [&](MountProcess& mount) {
    if (reads == Reads::Cold) ::sync();
    const double seconds = run_process({"sh", "-c", "exec cat \"$0\"/*", mount.path().string()});
    peak_kib = std::max(peak_kib, mount.peak_resident_kib().value_or(0));
    return seconds;
  };
  const std::vector<std::string> options = {"-o",
                                            fmt::format("cache_size={}M", MEASURED_CACHE_MIB)};
  try {
    if (!time_mount_rounds(state, archives.laid_out[layout], reads, options, cat)) return;
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
    return;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * archives.bytes));
  state.counters["files"] = static_cast<double>(archives.files);
  state.counters["round_trips"] = static_cast<double>(files_with_bytes());
  if (measure_peak) {
    state.counters["peak_kib"] = static_cast<double>(peak_kib);
    state.counters["bound_kib"] =
        static_cast<double>((MEASURED_CACHE_MIB + MEMORY_ABOVE_CACHE_MIB) * 1024);
  }
}

// The slices: their files (relative paths), and for each slice its file and
// offset; and the extracted copy they are read from without the mount.
struct Slices {
  std::vector<std::string> files;
  std::vector<std::pair<std::size_t, std::uint64_t>> slices;
  // An extracted copy of the tree archive.
  fs::path extracted;
  std::string failure;
};

const Slices& slices() {
  static const std::unique_ptr<Slices> made = [] {
    auto slices = std::make_unique<Slices>();
    const TreeArchives& archives = tree_archives();
    slices->failure = archives.failure;
    if (!slices->failure.empty()) return slices;
    try {
      slices->extracted = archives.directory / "extracted";
      run_process({BRACKENMOOR_EXPLORER, "extract", archives.archive.string(), "--all", "-o",
                   slices->extracted.string()});
      const auto database = DatDatabase::open(archives.archive);
      if (!database) throw std::runtime_error(database.error().message());
      std::vector<DatFileEntry> big;
      for (const auto& [id, entry] : database->entries()) {
        if (!entry.is_compressed() && entry.size >= BIG_FILE) big.push_back(entry);
      }
      if (big.empty()) throw std::runtime_error("the tree has no big file stored plain");
      std::ranges::sort(big, {}, &DatFileEntry::id);
      for (const DatFileEntry& entry : big) {
        slices->files.push_back(fmt::format("0x{:08X}.bin", entry.id));
      }
      testing::Prng prng(0x511CE);
      for (std::size_t slice = 0; slice < SLICE_COUNT; ++slice) {
        const std::size_t file = prng.below(big.size());
        slices->slices.emplace_back(file, prng.below(big[file].size - SLICE_LENGTH));
      }
    } catch (const std::exception& error) {
      slices->failure = error.what();
    }
    return slices;
  }();
  return *made;
}

// Opens every slice's file below `folder`, reads the slices with pread and
// closes the files: the seconds it took.
double read_slices(const Slices& slices, const fs::path& folder) {
  std::vector<std::uint8_t> buffer(SLICE_LENGTH);
  const auto start = std::chrono::steady_clock::now();
  std::vector<int> files;
  for (const std::string& name : slices.files) {
    files.push_back(::open((folder / name).c_str(), O_RDONLY | O_CLOEXEC));
    if (files.back() < 0) throw std::runtime_error("cannot open " + (folder / name).string());
  }
  for (const auto& [file, offset] : slices.slices) {
    if (::pread(files[file], buffer.data(), buffer.size(), static_cast<off_t>(offset)) !=
        static_cast<ssize_t>(buffer.size())) {
      throw std::runtime_error("a slice could not be read");
    }
  }
  for (const int file : files) ::close(file);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count();
}

bool slices_or_skip(benchmark::State& state) {
  if (slices().failure.empty()) return true;
  state.SkipWithError(slices().failure.c_str());
  return false;
}

void count_slices(benchmark::State& state) {
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * SLICE_COUNT * SLICE_LENGTH));
  state.counters["files"] = static_cast<double>(slices().files.size());
}

// The slices through a mount of the tree archive in `layout`.
void mount_random_slices(benchmark::State& state, std::size_t layout, Reads reads) {
  if (!slices_or_skip(state)) return;
  try {
    const auto read = [](MountProcess& mount) { return read_slices(slices(), mount.path()); };
    if (!time_mount_rounds(state, tree_archives().laid_out[layout], reads, {}, read)) return;
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
    return;
  }
  count_slices(state);
  state.counters["round_trips"] = static_cast<double>(SLICE_COUNT);
}

// Each way the mount is read: its figures are named tree/NAME/cold,
// tree/NAME/warm and tree/scattered/NAME/cold.
[[maybe_unused]] const bool registered = [] {
  struct Run {
    const char* name;
    void (*function)(benchmark::State&, std::size_t, Reads);
  };
  struct Variant {
    const char* folder;
    std::size_t layout;
    Reads reads;
    const char* suffix;
  };
  constexpr Run RUNS[] = {{"mount_cat_all", mount_cat_all},
                          {"mount_random_slices", mount_random_slices}};
  constexpr Variant VARIANTS[] = {{"tree/", IN_ORDER, Reads::Cold, "/cold"},
                                  {"tree/", IN_ORDER, Reads::Warm, "/warm"},
                                  {"tree/scattered/", SCATTERED, Reads::Cold, "/cold"}};
  for (const Run& run : RUNS) {
    for (const Variant& variant : VARIANTS) {
      benchmark::RegisterBenchmark(
          fmt::format("{}{}{}", variant.folder, run.name, variant.suffix).c_str(), run.function,
          variant.layout, variant.reads)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

void extracted_random_slices(benchmark::State& state) {
  if (!slices_or_skip(state)) return;
  for (auto _ : state) state.SetIterationTime(read_slices(slices(), slices().extracted));
  count_slices(state);
}
BENCHMARK(extracted_random_slices)
    ->Name("tree/extracted_random_slices")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// `cat` of the extracted copy's files, which pays cat's own cost per file (a
// buffer, an open and a close each) without the mount.
void cat_extracted_all(benchmark::State& state) {
  if (!slices_or_skip(state)) return;
  for (auto _ : state) {
    ::sync();
    state.SetIterationTime(
        run_process({"sh", "-c", "exec cat \"$0\"/*", slices().extracted.string()}));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * tree_archives().bytes));
  state.counters["files"] = static_cast<double>(tree_archives().files);
}
BENCHMARK(cat_extracted_all)
    ->Name("tree/cat_extracted_all")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One round trip to the mount and back, alone: statfs of the mount, which
// the kernel asks the mount for every time.
void mount_round_trip(benchmark::State& state) {
  if (!tree_archives_or_skip(state)) return;
  const auto mount = mount_or_skip(state, tree_archives().archive);
  if (!mount) return;
  struct statvfs status{};
  for (auto _ : state) {
    if (::statvfs(mount->path().c_str(), &status) != 0) {
      state.SkipWithError("statfs of the mount failed");
      return;
    }
  }
}
BENCHMARK(mount_round_trip)->Name("process/mount_round_trip")->UseRealTime();

void mount_list_long(benchmark::State& state) {
  const BenchmarkArchive& archive = large_archive();
  double mount_seconds = 0;
  for (auto _ : state) {
    const auto mount = mount_or_skip(state, archive.path);
    if (!mount) return;
    state.SetIterationTime(run_process({"ls", "-l", mount->path().string()}));
    mount_seconds += mount->processor_seconds().value_or(0);
  }
  count_mount_processor_time(state, mount_seconds);
  state.counters["files"] = static_cast<double>(archive.file_ids.size());
}
BENCHMARK(mount_list_long)
    ->Name("process/mount_ls_l")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A folder of EMPTY_FILE_COUNT empty files, made once.
const fs::path& empty_files_folder() {
  static testing::TemporaryDirectory directory;
  static const fs::path folder = [] {
    const fs::path made = directory / "empty-files";
    fs::create_directory(made);
    for (std::size_t index = 0; index < EMPTY_FILE_COUNT; ++index) {
      std::ofstream(made / fmt::format("0x{:08X}.bin", index));
    }
    return made;
  }();
  return folder;
}

void list_long_empty_files(benchmark::State& state) {
  const fs::path& folder = empty_files_folder();
  for (auto _ : state) state.SetIterationTime(run_process({"ls", "-l", folder.string()}));
  state.counters["files"] = static_cast<double>(EMPTY_FILE_COUNT);
}
BENCHMARK(list_long_empty_files)
    ->Name("process/ls_l_empty_files")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brackenmoor_dat::bench
