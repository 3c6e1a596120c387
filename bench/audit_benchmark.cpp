// The audit's work on the sample portal archive (open, fetch the combat
// maneuver table, decode it, select the rows it examines) beside a baseline
// of just the reads that work needs.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include <brackenmoor_dat/brackenmoor_dat.hpp>
#include <brackenmoor_dat/file_type/combat_maneuver_table.hpp>
#include <brackenmoor_dat/record_reader.hpp>

#include "benchmark_archives.hpp"
#include "common/motion_command_names.hpp"

namespace brackenmoor_dat::bench {
namespace {

using file_type::COMBAT_MANEUVER_TABLE_ID;
using file_type::CombatManeuver;

// The sword-and-shield stance, whose rows the audit examines.
constexpr std::uint32_t SHIELD_STANCE = 0x80000040;

// The rows the audit looks at: the stance's rows, their distinct motions and
// those rows whose motion is named as a Backhand.
struct Selection {
  std::vector<std::reference_wrapper<const CombatManeuver>> shield_rows;
  std::set<std::uint32_t> motions;
  std::vector<std::reference_wrapper<const CombatManeuver>> backhand_rows;
};

Selection select_rows(const file_type::CombatManeuverTable& table) {
  Selection selection;
  for (const CombatManeuver& row : table.combat_maneuvers) {
    if (row.style == SHIELD_STANCE) selection.shield_rows.emplace_back(row);
  }
  for (const CombatManeuver& row : selection.shield_rows) selection.motions.insert(row.motion);
  for (const CombatManeuver& row : selection.shield_rows) {
    const auto name = common::motion_command_names::motion_command_name(row.motion);
    if (name && name->find("Backhand") != std::string_view::npos) selection.backhand_rows.emplace_back(row);
  }
  return selection;
}

void audit_end_to_end(benchmark::State& state) {
  const BenchmarkArchive& archive = sample_archive();
  for (auto _ : state) {
    auto database = DatDatabase::open(archive.path);
    if (!database) {
      state.SkipWithError("the sample archive does not open");
      return;
    }
    const auto bytes = database->get_file(COMBAT_MANEUVER_TABLE_ID);
    if (!bytes) {
      state.SkipWithError("the sample archive has no combat maneuver table");
      return;
    }
    RecordReader reader(*bytes);
    const auto table = file_type::decode_combat_maneuver_table(reader);
    if (!table) {
      state.SkipWithError("the combat maneuver table does not decode");
      return;
    }
    const Selection selection = select_rows(*table);
    if (selection.backhand_rows.size() != 3) {
      state.SkipWithError("the sample's stance does not have three Backhand rows");
      return;
    }
    benchmark::DoNotOptimize(selection.motions.size());
  }
}
BENCHMARK(audit_end_to_end)->Name("audit/end_to_end")->Unit(benchmark::kMicrosecond);

// The baseline: opening the file, one read of the header, the block-chain
// reads of every directory node and of the table's stored bytes.
void audit_reads(benchmark::State& state) {
  const BenchmarkArchive& archive = sample_archive();
  auto database = DatDatabase::open(archive.path);
  const DatFileEntry* table = database ? database->entries().find(COMBAT_MANEUVER_TABLE_ID) : nullptr;
  if (table == nullptr) {
    state.SkipWithError("the sample archive does not open or has no combat maneuver table");
    return;
  }
  const std::vector<std::uint32_t> nodes = directory_node_offsets(*database);
  for (auto _ : state) {
    auto file = ReadOnlyFile::open(archive.path);
    std::array<std::uint8_t, HEADER_SIZE> header{};
    benchmark::DoNotOptimize(file->read_exact_at(HEADER_OFFSET, header));
    for (const std::uint32_t offset : nodes) {
      auto bytes = database->read_file_data(offset, NODE_SIZE);
      benchmark::DoNotOptimize(bytes->data());
    }
    auto stored = database->read_file_data(table->offset, table->size);
    benchmark::DoNotOptimize(stored->data());
  }
  state.counters["nodes"] = static_cast<double>(nodes.size());
  state.counters["table_stored_bytes"] = table->size;
}
BENCHMARK(audit_reads)->Name("audit/reads")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brackenmoor_dat::bench
