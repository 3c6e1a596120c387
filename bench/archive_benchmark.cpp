// Opening and indexing a 100,000-file archive beside a baseline of just its
// directory node reads, and reading every file of it.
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
void open_archive(benchmark::State& state) {
  const BenchmarkArchive& archive = large_archive();
  if (!open_or_skip(state, archive)) return;
  for (auto _ : state) {
    auto database = DatDatabase::open(archive.path);
    benchmark::DoNotOptimize(database->entries().size());
  }
  state.counters["files"] = static_cast<double>(archive.file_ids.size());
}
BENCHMARK(open_archive)->Name("archive/open")->Unit(benchmark::kMillisecond);

// The baseline of opening: only the block-chain reads of every directory
// node, in the walk's order, on an archive already open.
void read_directory_nodes(benchmark::State& state) {
  const std::optional<DatDatabase> database = open_or_skip(state, large_archive());
  if (!database) return;
  const std::vector<std::uint32_t> nodes = directory_node_offsets(*database);
  for (auto _ : state) {
    for (const std::uint32_t offset : nodes) {
      auto bytes = database->read_file_data(offset, NODE_SIZE);
      benchmark::DoNotOptimize(bytes->data());
    }
  }
  state.counters["nodes"] = static_cast<double>(nodes.size());
}
BENCHMARK(read_directory_nodes)->Name("archive/directory_reads")->Unit(benchmark::kMillisecond);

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
