// Opening and indexing a 100,000-file archive beside a plain loop of the same
// positioned reads, opening one whose ids were chosen to flood a weak hash,
// and reading every file of an archive.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include <brackenmoor_dat/brackenmoor_dat.hpp>

#include "benchmark_archives.hpp"

namespace brackenmoor_dat::bench {
namespace {

// Opens an archive the benchmark needs, or reports why it cannot.
std::optional<DatDatabase> open_or_skip(benchmark::State& state, const BenchmarkArchive& archive) {
  auto database = DatDatabase::open(archive.path);
  if (!database) {
    state.SkipWithError(("opening the archive failed: " + database.error().message()).c_str());
    return std::nullopt;
  }
  return std::move(*database);
}

// Opening: the header, the whole directory walk and the index.
void open_archive(benchmark::State& state, const BenchmarkArchive& (*archive_of)()) {
  const BenchmarkArchive& archive = archive_of();
  if (!open_or_skip(state, archive)) return;
  for (auto _ : state) {
    auto database = DatDatabase::open(archive.path);
    benchmark::DoNotOptimize(database->entries().size());
  }
  state.counters["files"] = static_cast<double>(archive.file_ids.size());
}
BENCHMARK_CAPTURE(open_archive, large, large_archive)
    ->Name("archive/open")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(open_archive, flooding, flooding_archive)
    ->Name("archive/open_flooding")
    ->Unit(benchmark::kMillisecond);

// The floor of opening: a plain loop of the positioned reads that opening
// makes (header, then every block of every directory node), into one buffer,
// between opening and closing the file.
void read_directory_plainly(benchmark::State& state) {
  const BenchmarkArchive& archive = large_archive();
  const std::vector<PositionedRead> reads = opening_reads(archive.path);
  std::vector<std::uint8_t> buffer(std::ranges::max(reads, {}, &PositionedRead::length).length);
  for (auto _ : state) {
    if (!make_positioned_reads(archive.path, reads, buffer)) {
      state.SkipWithError("a positioned read of the directory came up short");
      break;
    }
  }
  state.counters["reads"] = static_cast<double>(reads.size());
}
BENCHMARK(read_directory_plainly)->Name("archive/directory_reads")->Unit(benchmark::kMillisecond);

// Every file by id, decompressed where stored compressed; bytes count plain output.
void get_every_file(benchmark::State& state) {
  const BenchmarkArchive& archive = large_archive();
  const std::optional<DatDatabase> database = open_or_skip(state, archive);
  if (!database) return;
  for (auto _ : state) {
    for (const std::uint32_t id : archive.file_ids) {
      auto contents = database->get_file(id);
      benchmark::DoNotOptimize(contents->data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * archive.plain_bytes));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * archive.file_ids.size()));
}
BENCHMARK(get_every_file)->Name("archive/get_every_file")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brackenmoor_dat::bench
