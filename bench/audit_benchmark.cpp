// The audit's work on the sample portal archive (open, fetch the combat
// maneuver table, decode it, examine its rows) beside a baseline
// of just the reads that work needs.
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include <benchmark/benchmark.h>

#include <brackenmoor_dat/brackenmoor_dat.hpp>
#include <brackenmoor_dat/file_type/combat_maneuver_table.hpp>
#include <brackenmoor_dat/file_type/combat_maneuver_table_file.hpp>

#include "benchmark_archives.hpp"
#include "shield_stance_examination.hpp"

namespace brackenmoor_dat::bench {
namespace {

using file_type::COMBAT_MANEUVER_TABLE_ID;

void audit_end_to_end(benchmark::State& state) {
  const BenchmarkArchive& archive = sample_archive();
  for (auto _ : state) {
    auto database = DatDatabase::open(archive.path);
    if (!database) {
      state.SkipWithError("the sample archive does not open");
      return;
    }
    const auto table = file_type::read_combat_maneuver_table(*database);
    if (!table) {
      state.SkipWithError("the sample archive's combat maneuver table cannot be read");
      return;
    }
    const auto findings = shield_stance_examination::examine_shield_stance(table->combat_maneuvers);
    if (findings.backhand_rows.size() != 3) {
      state.SkipWithError("the sample's stance does not have three Backhand rows");
      return;
    }
    benchmark::DoNotOptimize(findings.unique_motions.size());
  }
}
BENCHMARK(audit_end_to_end)->Name("audit/end_to_end")->Unit(benchmark::kMicrosecond);

// The baseline: opening the file, the reads that opening makes (the header,
// then the blocks of every directory node), and the block-chain reads of the
// table's stored bytes.
void audit_reads(benchmark::State& state) {
  const BenchmarkArchive& archive = sample_archive();
  auto database = DatDatabase::open(archive.path);
  const DatFileEntry* table =
      database ? database->entries().find(COMBAT_MANEUVER_TABLE_ID) : nullptr;
  if (table == nullptr) {
    state.SkipWithError("the sample archive does not open or has no combat maneuver table");
    return;
  }
  const std::vector<PositionedRead> reads = opening_reads(archive.path);
  std::vector<std::uint8_t> buffer(std::ranges::max(reads, {}, &PositionedRead::length).length);
  for (auto _ : state) {
    auto file = ReadOnlyFile::open(archive.path);
    for (const PositionedRead& read : reads) {
      benchmark::DoNotOptimize(
          file->read_exact_at(read.offset, std::span(buffer).first(read.length)));
    }
    auto stored = database->read_file_data(table->offset, table->size);
    benchmark::DoNotOptimize(stored->data());
  }
  state.counters["reads"] = static_cast<double>(reads.size());
  state.counters["table_stored_bytes"] = table->size;
}
BENCHMARK(audit_reads)->Name("audit/reads")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brackenmoor_dat::bench
