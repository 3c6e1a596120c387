// Whole-archive commands of the explorer as whole processes, each beside what a
// user would run instead: `extract --all` beside `tar -xf` of the same files,
// `verify` and `info --exact` beside `cat ARCHIVE > /dev/null`, `diff` of the
// archive and a changed copy beside `cat OLD NEW > /dev/null`. The archive is built from a real
// directory tree of this machine; wall time of the child process is what is measured.
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "child_process.hpp"
#include "tree_archives.hpp"

namespace brackenmoor_dat::bench {
namespace {

// Runs the command that `arguments_for(output directory)` gives once per
// iteration, into a fresh directory beside the archive; only the child
// process is timed, and it must end with `expected_status`.
template <typename Arguments>
void time_process(benchmark::State& state, Arguments&& arguments_for, int expected_status = 0) {
  const TreeArchives& archives = tree_archives();
  if (!archives.failure.empty()) {
    state.SkipWithError(archives.failure.c_str());
    return;
  }
  std::size_t round = 0;
  for (auto _ : state) {
    const std::filesystem::path output = archives.directory / ("out-" + std::to_string(round++));
    std::filesystem::create_directory(output);
    // Each command starts with nothing left to write back from the ones before
    // (the archives' building, the last output and its removal), so that no
    // side pays for the other's writing; neither waits for its own.
    ::sync();
    try {
      state.SetIterationTime(
          run_process(arguments_for(archives, output), "/dev/null", expected_status));
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
    }
    std::filesystem::remove_all(output);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * archives.bytes));
  state.counters["files"] = static_cast<double>(archives.files);
}

using Paths = std::vector<std::string>;

void extract_all(benchmark::State& state) {
  time_process(state, [](const TreeArchives& archives, const std::filesystem::path& output) {
    return Paths{BRACKENMOOR_EXPLORER, "extract", archives.archive.string(), "--all", "-o",
                 output.string()};
  });
}
BENCHMARK(extract_all)->Name("tree/extract_all")->UseManualTime()->Unit(benchmark::kMillisecond);

void tar_extract(benchmark::State& state) {
  time_process(state, [](const TreeArchives& archives, const std::filesystem::path& output) {
    return Paths{"tar", "-xf", archives.tar.string(), "-C", output.string()};
  });
}
BENCHMARK(tar_extract)->Name("tree/tar_extract")->UseManualTime()->Unit(benchmark::kMillisecond);

void verify(benchmark::State& state) {
  time_process(state, [](const TreeArchives& archives, const std::filesystem::path&) {
    return Paths{BRACKENMOOR_EXPLORER, "verify", archives.archive.string()};
  });
}
BENCHMARK(verify)->Name("tree/verify")->UseManualTime()->Unit(benchmark::kMillisecond);

void info_exact(benchmark::State& state) {
  time_process(state, [](const TreeArchives& archives, const std::filesystem::path&) {
    return Paths{BRACKENMOOR_EXPLORER, "info", archives.archive.string(), "--exact"};
  });
}
BENCHMARK(info_exact)->Name("tree/info_exact")->UseManualTime()->Unit(benchmark::kMillisecond);

void cat_archive(benchmark::State& state) {
  time_process(state, [](const TreeArchives& archives, const std::filesystem::path&) {
    return Paths{"cat", archives.archive.string()};
  });
}
BENCHMARK(cat_archive)->Name("tree/cat_archive")->UseManualTime()->Unit(benchmark::kMillisecond);

// The archive beside its changed copy (one file in CHANGED_EVERY differs),
// which diff reports with status 1, beside reading both whole.
void diff_changed(benchmark::State& state) {
  time_process(
      state,
      [](const TreeArchives& archives, const std::filesystem::path&) {
        return Paths{BRACKENMOOR_EXPLORER, "diff", archives.archive.string(),
                     archives.changed_archive.string()};
      },
      1);
}
BENCHMARK(diff_changed)->Name("tree/diff")->UseManualTime()->Unit(benchmark::kMillisecond);

void cat_both_archives(benchmark::State& state) {
  time_process(state, [](const TreeArchives& archives, const std::filesystem::path&) {
    return Paths{"cat", archives.archive.string(), archives.changed_archive.string()};
  });
}
BENCHMARK(cat_both_archives)
    ->Name("tree/cat_both_archives")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brackenmoor_dat::bench
