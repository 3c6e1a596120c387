// Archives for the benchmarks, each built once per process by the archive
// builder into a temporary directory that is removed at exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include <brackenmoor_dat/brackenmoor_dat.hpp>

namespace brackenmoor_dat::bench {

// A built archive on disk and what its benchmarks walk.
struct BenchmarkArchive {
  std::filesystem::path path;
  // Every file id, once each, in ascending order.
  std::vector<std::uint32_t> file_ids;
  // The sum of the plain lengths of those files.
  std::uint64_t plain_bytes = 0;
};

// 100,000 files of 16 to 2,000 bytes under ids of a dozen type prefixes, a
// quarter of them compressed; blocks of 1,024 bytes, scattered.
const BenchmarkArchive& large_archive();

// The sample portal archive that the audit is shown on, from its default seed.
const BenchmarkArchive& sample_archive();

// The offsets of every directory node of `database`, in the order the
// directory walk of opening visits them (a node, then its children in slot
// order).
std::vector<std::uint32_t> directory_node_offsets(const DatDatabase& database);

}  // namespace brackenmoor_dat::bench
