/*
 * Fills an archive builder with synthetic files that depend only on the seed. For each group in a
 * fixed table it picks ascending ids, sizes and contents from one random sequence, and stores
 * about half of the compressible files compressed. The combat maneuver table goes in last. Because
 * every draw comes from the same sequence, changing a group or the order of draws alters all files
 * generated after it.
 */
#include "sample_archive.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include <brackenmoor_dat/coding.hpp>
#include <brackenmoor_dat/testing/encoders.hpp>
#include <brackenmoor_dat/testing/prng.hpp>
#include <brackenmoor_dat/testing/sample_combat_maneuver_table.hpp>

namespace brackenmoor_dat::tools {
namespace {

using testing::Prng;
using testing::Storage;

// How a group of files is filled.
enum class Content {
  Noise,    // random bytes, which do not compress
  Records,  // 16-byte records that differ little, which compress well
};

// Files whose ids share a prefix (the top byte), with sizes in [smallest, largest].
struct FileGroup {
  // Only the top byte may be set, as the file's number is OR-ed into the bits below. The largest
  // group has 900 files in steps of at most 3, so numbers stay at or below 2700.
  std::uint32_t id_prefix;
  std::size_t count;
  std::size_t smallest;
  std::size_t largest;
  Content content;
};

constexpr FileGroup FILE_GROUPS[] = {
    {0x01000000, 900, 120, 6000, Content::Records},  {0x02000000, 300, 60, 1800, Content::Records},
    {0x03000000, 500, 800, 9000, Content::Records},  {0x04000000, 80, 2052, 2052, Content::Noise},
    {0x05000000, 400, 24, 160, Content::Records},    {0x06000000, 300, 1024, 24000, Content::Noise},
    {0x08000000, 300, 16, 96, Content::Records},     {0x0A000000, 120, 2000, 20000, Content::Noise},
    {0x0D000000, 150, 400, 12000, Content::Records}, {0x0E000000, 40, 100, 4000, Content::Records},
    {0x0F000000, 200, 60, 800, Content::Records},
};

// Length of one record of Content::Records: four 4-byte integers.
constexpr std::size_t RECORD_SIZE = 16;
// The sample's blocks: 1024 bytes, the 4-byte link included.
constexpr std::uint32_t SAMPLE_BLOCK_SIZE = 1024;
// Entries per directory node: few enough that the sample's files need a tree
// four levels deep.
constexpr std::size_t SAMPLE_ENTRIES_PER_NODE = 12;

std::vector<std::uint8_t> file_contents(Prng& prng, const FileGroup& group, std::uint32_t id) {
  // The + 1 makes the largest size reachable. Where both limits are 2052, the draw is from one
  // value and the size is exact.
  const std::size_t size =
      group.smallest + static_cast<std::size_t>(prng.below(group.largest - group.smallest + 1));
  std::vector<std::uint8_t> bytes(size);
  if (group.content == Content::Noise) {
    for (std::size_t offset = 0; offset < size; offset += 8) {
      const std::uint64_t word = prng.next();
      // Spreads a word over eight bytes, lowest first. The second condition cuts the last word
      // short when the size is not a multiple of 8.
      for (std::size_t byte = 0; byte < 8 && offset + byte < size; ++byte) {
        bytes[offset + byte] = static_cast<std::uint8_t>(word >> (8 * byte));
      }
    }
    return bytes;
  }
  const auto step = static_cast<std::uint32_t>(1 + prng.below(16));
  std::array<std::uint8_t, RECORD_SIZE> record{};
  for (std::size_t offset = 0; offset < size; offset += RECORD_SIZE) {
    const auto index = static_cast<std::uint32_t>(offset / RECORD_SIZE);
    // Only the third field is random, and it stays below 64. The id repeats and the other two grow
    // evenly, which leaves much for the compressor to match.
    const std::uint32_t fields[] = {index, id, static_cast<std::uint32_t>(prng.below(64)),
                                    index * step};
    for (std::size_t field = 0; field < 4; ++field) {
      encode_fixed32(std::span<std::uint8_t, 4>(record.data() + 4 * field, 4), fields[field]);
    }
    // The last record may be cut: a 24-byte file holds one whole record and 8 bytes of the next.
    const std::size_t length = std::min(RECORD_SIZE, size - offset);
    std::copy_n(record.begin(), length, bytes.begin() + static_cast<std::ptrdiff_t>(offset));
  }
  return bytes;
}

}  // namespace

testing::ArchiveBuilder sample_archive_builder(std::uint64_t seed) {
  testing::ArchiveBuilder builder({.block_size = SAMPLE_BLOCK_SIZE,
                                   .entries_per_node = SAMPLE_ENTRIES_PER_NODE,
                                   .shuffle_seed = seed});
  Prng prng(seed);
  for (const FileGroup& group : FILE_GROUPS) {
    std::uint32_t number = 0;
    for (std::size_t file = 0; file < group.count; ++file) {
      // Steps of 1 to 3 leave gaps between ids but never repeat one within a group.
      number += 1 + static_cast<std::uint32_t>(prng.below(3));
      const std::uint32_t id = group.id_prefix | number;
      std::vector<std::uint8_t> contents = file_contents(prng, group, id);
      // The coin is drawn only for Records, so changing a group's content kind also shifts the
      // later draws.
      const bool compressed = group.content == Content::Records && prng.below(2) == 0;
      builder.add_file(id, std::move(contents), compressed ? Storage::Compressed : Storage::Plain);
    }
  }
  builder.add_file(
      file_type::COMBAT_MANEUVER_TABLE_ID,
      testing::encode_combat_maneuver_table(testing::sample_combat_maneuver_table(seed)),
      Storage::Compressed);
  return builder;
}

}  // namespace brackenmoor_dat::tools
