#include "benchmark_archives.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <utility>

#include <brackenmoor_dat/archive_format.hpp>
#include <brackenmoor_dat/coding.hpp>
#include <brackenmoor_dat/internal/directory_node.hpp>
#include <brackenmoor_dat/testing/archive_builder.hpp>
#include <brackenmoor_dat/testing/prng.hpp>
#include <brackenmoor_dat/testing/temporary_directory.hpp>

#include "corpora.hpp"
#include "sample_archive.hpp"

namespace brackenmoor_dat::bench {
namespace {

constexpr std::size_t LARGE_ARCHIVE_FILES = 100'000;
// Seeds the draws, both corpora and the shuffle, and flooding_archive() shuffles with it too, so a
// change here alters both archives.
constexpr std::uint64_t LARGE_ARCHIVE_SEED = 7;
constexpr std::size_t SMALLEST_FILE = 16;
constexpr std::size_t LARGEST_FILE = 2'000;
// Type prefixes (the top byte of an id) under which files are numbered.
constexpr std::array<std::uint32_t, 12> TYPE_PREFIXES = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06,
                                                         0x08, 0x0A, 0x0D, 0x0E, 0x0F, 0x31};

// Holds the benchmarks' archives until the process ends.
testing::TemporaryDirectory& archive_directory() {
  // First constructed inside an archive's initializer, which finishes later, so at exit the
  // archives are destroyed before the directory.
  static testing::TemporaryDirectory directory;
  return directory;
}

// Builds the archive of `builder` into the temporary directory as `name`.
BenchmarkArchive write_archive(const testing::ArchiveBuilder& builder, std::string_view name) {
  BenchmarkArchive archive;
  archive.path = archive_directory() / name;
  auto built = builder.write_to(archive.path);
  if (!built) throw std::runtime_error("building the benchmark archive failed: " + built.error());
  for (const auto& [id, file] : built->winners) {
    archive.file_ids.push_back(id);
    archive.plain_bytes += builder.files()[file].contents.size();
  }
  std::ranges::sort(archive.file_ids);
  return archive;
}

// The offsets of every directory node of `database`, in the order the
// directory walk of opening first visits them (a node, then its children in
// slot order).
std::vector<std::uint32_t> directory_node_offsets(const DatDatabase& database) {
  std::vector<std::uint32_t> visited;
  std::unordered_set<std::uint32_t> met;
  std::vector<std::uint32_t> pending;
  if (database.header().root_offset != 0) pending.push_back(database.header().root_offset);
  while (!pending.empty()) {
    const std::uint32_t offset = pending.back();
    pending.pop_back();
    if (!met.insert(offset).second) continue;  // read once, when first met
    visited.push_back(offset);
    auto bytes = database.read_file_data(offset, NODE_SIZE);
    if (!bytes)
      throw std::runtime_error("reading a directory node failed: " + bytes.error().message());
    auto node =
        decode_directory_node(std::span<const std::uint8_t, NODE_SIZE>(bytes->data(), NODE_SIZE));
    if (!node)
      throw std::runtime_error("decoding a directory node failed: " + node.error().message());
    if (node->is_leaf()) continue;
    // Children in slots 0 to n; pushed last first, so that slot 0 is visited first.
    const std::size_t last_slot = std::min<std::size_t>(node->entry_count, BRANCH_SLOT_COUNT - 1);
    for (std::size_t slot = last_slot + 1; slot-- > 0;) {
      if (node->branches[slot] != 0) pending.push_back(node->branches[slot]);
    }
  }
  return visited;
}

}  // namespace

const BenchmarkArchive& large_archive() {
  static const BenchmarkArchive archive = [] {
    testing::Prng prng(LARGE_ARCHIVE_SEED);
    // Contents are slices of two corpora, so that compressed files shrink.
    const std::vector<std::uint8_t> text = text_like_corpus(1 << 20, LARGE_ARCHIVE_SEED);
    const std::vector<std::uint8_t> table = table_like_corpus(1 << 20, LARGE_ARCHIVE_SEED);
    testing::ArchiveBuilder builder({.block_size = 1024, .shuffle_seed = LARGE_ARCHIVE_SEED});
    std::array<std::uint32_t, TYPE_PREFIXES.size()> next_number{};
    for (std::size_t index = 0; index < LARGE_ARCHIVE_FILES; ++index) {
      const std::size_t prefix = prng.below(TYPE_PREFIXES.size());
      // The prefix fills the top byte and a counter of its own the lower 24 bits, so the third
      // file under 0x0A gets 0x0A000002. Ids stay distinct because 100,000 files cannot overflow
      // 24 bits.
      const std::uint32_t id = TYPE_PREFIXES[prefix] << 24 | next_number[prefix]++;
      // Sizes spread evenly on a logarithmic scale: many small files, few large.
      const double scale = static_cast<double>(prng.below(1'000'000)) / 1'000'000.0;
      // This is 16 * 125^scale cut to a whole number: scale 0 gives 16, 0.5 gives 178, and since
      // scale stays below 1 the largest size is 1,999.
      const auto size = static_cast<std::size_t>(
          static_cast<double>(SMALLEST_FILE) *
          std::pow(static_cast<double>(LARGEST_FILE) / SMALLEST_FILE, scale));
      const std::vector<std::uint8_t>& source = prng.below(2) == 0 ? text : table;
      const std::size_t start = prng.below(source.size() - size);
      builder.add_file(id,
                       {source.begin() + static_cast<std::ptrdiff_t>(start),
                        source.begin() + static_cast<std::ptrdiff_t>(start + size)},
                       prng.below(4) == 0 ? testing::Storage::Compressed : testing::Storage::Plain);
    }
    return write_archive(builder, "large.dat");
  }();
  return archive;
}

const BenchmarkArchive& flooding_archive() {
  static const BenchmarkArchive archive = [] {
    // The inverse of 0x9E3779B9 modulo 2^32.
    constexpr std::uint32_t GOLDEN_RATIO_INVERSE = 0x144CBC89;
    testing::ArchiveBuilder builder({.block_size = 1024, .shuffle_seed = LARGE_ARCHIVE_SEED});
    for (std::uint32_t number = 0; number < LARGE_ARCHIVE_FILES; ++number) {
      // The product wraps modulo 2^32, and multiplying it by 0x9E3779B9 gives number back: 2
      // becomes 0x28997912, which that multiplication returns to 2. The hash's products are thus
      // all below 2^17, with their top 15 bits zero. The ids are distinct because the multiplier
      // is odd.
      builder.add_file(number * GOLDEN_RATIO_INVERSE, {});
    }
    return write_archive(builder, "flooding.dat");
  }();
  return archive;
}

const BenchmarkArchive& sample_archive() {
  static const BenchmarkArchive archive =
      write_archive(tools::sample_archive_builder(tools::DEFAULT_SAMPLE_SEED), "portal.dat");
  return archive;
}

std::vector<PositionedRead> opening_reads(const std::filesystem::path& path) {
  auto database = DatDatabase::open(path);
  auto file = ReadOnlyFile::open(path);
  if (!database || !file) {
    throw std::runtime_error("opening the archive " + path.string() + " failed");
  }
  const std::uint32_t payload = database->header().block_size - BLOCK_LINK_SIZE;
  if (payload < NODE_SIZE / 4) {
    throw std::runtime_error(
        "opening reads nodes of small blocks through a window, not block by block");
  }
  auto length = file->length();
  if (!length) throw std::runtime_error("the length of " + path.string() + " is unknown");
  std::vector<PositionedRead> reads = {{HEADER_OFFSET, HEADER_SIZE}};
  for (std::uint32_t block : directory_node_offsets(*database)) {
    // Each block: its link and the payload the node still needs in one read
    // (cut at the end of the file); a last block (link 0) that must supply
    // more than its payload reads all that is missing again, in one piece.
    std::uint32_t remaining = NODE_SIZE;
    while (remaining > 0) {
      const std::uint64_t wanted = BLOCK_LINK_SIZE + std::min(remaining, payload);
      reads.push_back({block, static_cast<std::uint32_t>(std::min(wanted, *length - block))});
      std::array<std::uint8_t, BLOCK_LINK_SIZE> link_bytes{};
      if (!file->read_exact_at(block, link_bytes)) {
        throw std::runtime_error("reading the link at " + std::to_string(block) + " failed");
      }
      const std::uint32_t link = decode_fixed32(link_bytes);
      if (link == 0 && remaining > payload) {
        reads.push_back({std::uint64_t{block} + BLOCK_LINK_SIZE, remaining});
        break;
      }
      remaining -= std::min(remaining, payload);
      block = link;
    }
  }
  return reads;
}

bool make_positioned_reads(const std::filesystem::path& path, std::span<const PositionedRead> reads,
                           std::span<std::uint8_t> buffer) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return false;
  bool whole = true;
  for (const PositionedRead& read : reads) {
    if (read.length > buffer.size() ||
        ::pread(descriptor, buffer.data(), read.length, static_cast<off_t>(read.offset)) !=
            static_cast<ssize_t>(read.length)) {
      whole = false;
      break;
    }
  }
  ::close(descriptor);
  return whole;
}

}  // namespace brackenmoor_dat::bench
