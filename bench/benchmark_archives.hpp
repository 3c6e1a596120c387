// Archives for the benchmarks, each built once per process by the archive
// builder into a temporary directory that is removed at exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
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

// 100,000 empty files under ids chosen to flood a hash with a fixed public
// multiplier (multiples of the inverse of 0x9E3779B9, which that hash sends to
// one run of slots), in a directory shaped like large_archive()'s.
const BenchmarkArchive& flooding_archive();

// The sample portal archive that the audit is shown on, from its default seed.
const BenchmarkArchive& sample_archive();

// One positioned read: `length` bytes from byte `offset` of the archive.
struct PositionedRead {
  std::uint64_t offset = 0;
  std::uint32_t length = 0;
};

// The positioned reads that opening the archive at `path` makes, in order: its
// header, then for each directory node in the walk's order, every block of
// the node's chain, its link and the payload the node needs from it in one
// read. Only for archives whose blocks are large enough to be read so (a
// quarter of a node or more of payload); opening reads smaller ones through
// a window.
std::vector<PositionedRead> opening_reads(const std::filesystem::path& path);

// The floor of opening: opens the archive at `path`, makes `reads` in order
// into `buffer` (at least as long as the longest of them) with plain system
// calls, and closes it. False when the file cannot be opened or a read comes
// up short.
bool make_positioned_reads(const std::filesystem::path& path, std::span<const PositionedRead> reads,
                           std::span<std::uint8_t> buffer);

}  // namespace brackenmoor_dat::bench
