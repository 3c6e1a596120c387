// Opening the 100,000-file archive as a whole process: a program that only
// opens it beside the read floor program, which makes the same positioned reads
// with plain system calls, and the opening program started without an archive,
// the empty C++ program whose peak memory the opening's is counted above.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <brackenmoor_dat/dat_file_entry.hpp>
#include <brackenmoor_dat/testing/temporary_directory.hpp>

#include "benchmark_archives.hpp"
#include "child_process.hpp"

namespace brackenmoor_dat::bench {
namespace {

// The large archive's opening reads, written once for the read floor program,
// in a directory that also takes what the programs print.
struct OpeningReads {
  testing::TemporaryDirectory directory;
  std::string path;
  std::string failure;  // why they could not be written, or empty
};

const OpeningReads& opening_reads_file() {
  static const std::unique_ptr<OpeningReads> file = [] {
    auto made = std::make_unique<OpeningReads>();
    made->path = (made->directory / "opening-reads.bin").string();
    try {
      std::ofstream out(made->path, std::ios::binary);
      for (const PositionedRead& read : opening_reads(large_archive().path)) {
        // The layout read_floor_program expects: offset, length, padding.
        const std::uint64_t offset = read.offset;
        const std::uint32_t length_and_padding[2] = {read.length, 0};
        out.write(reinterpret_cast<const char*>(&offset), sizeof offset);
        out.write(reinterpret_cast<const char*>(length_and_padding), sizeof length_and_padding);
      }
      if (!out.flush()) made->failure = "cannot write " + made->path;
    } catch (const std::exception& error) {
      made->failure = error.what();
    }
    return made;
  }();
  return *file;
}

// Runs `arguments` once per iteration, its wall time the iteration's time;
// with `measures_peak`, the program prints its peak resident set in KiB and
// the largest of the runs is the counter peak_kib.
void time_child(benchmark::State& state, const std::vector<std::string>& arguments,
                bool measures_peak) {
  const OpeningReads& scratch = opening_reads_file();
  const std::string output =
      measures_peak ? (scratch.directory / "peak.txt").string() : "/dev/null";
  long peak = 0;
  for (auto _ : state) {
    try {
      state.SetIterationTime(run_process(arguments, output));
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
      return;
    }
    if (measures_peak) {
      long kib = 0;
      std::ifstream(output) >> kib;
      peak = std::max(peak, kib);
    }
  }
  if (measures_peak) state.counters["peak_kib"] = static_cast<double>(peak);
}

void open_process(benchmark::State& state) {
  const BenchmarkArchive& archive = large_archive();
  time_child(state, {BRACKENMOOR_OPEN_ARCHIVE_PROGRAM, archive.path.string()}, true);
  // The entries as the archive stores them, which the peak is judged against.
  state.counters["entry_bytes"] = static_cast<double>(archive.file_ids.size() * FILE_ENTRY_SIZE);
}
BENCHMARK(open_process)->Name("process/open")->UseManualTime()->Unit(benchmark::kMillisecond);

void read_floor_process(benchmark::State& state) {
  const OpeningReads& reads = opening_reads_file();
  if (!reads.failure.empty()) {
    state.SkipWithError(reads.failure.c_str());
    return;
  }
  time_child(state, {BRACKENMOOR_READ_FLOOR_PROGRAM, large_archive().path.string(), reads.path},
             false);
}
BENCHMARK(read_floor_process)
    ->Name("process/read_floor")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void empty_process(benchmark::State& state) {
  time_child(state, {BRACKENMOOR_OPEN_ARCHIVE_PROGRAM}, true);
}
BENCHMARK(empty_process)->Name("process/empty")->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brackenmoor_dat::bench
