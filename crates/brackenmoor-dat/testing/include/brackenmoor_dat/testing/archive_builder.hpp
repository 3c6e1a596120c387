// ArchiveBuilder: builds a whole, valid archive from a list of files. The
// directory is a B-tree of nodes holding up to 61 entries, children in branch
// slots 0 to n, every node and file stored as a block chain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <brackenmoor_dat/dat_header.hpp>
#include <brackenmoor_dat/internal/directory_node.hpp>

namespace brackenmoor_dat::testing {

// How a file's bytes are stored.
enum class Storage { Plain, Compressed };

// A file to place in the archive. Ids may repeat.
struct ArchiveFile {
  std::uint32_t id = 0;
  std::vector<std::uint8_t> contents;
  Storage storage = Storage::Plain;
};

// Where the blocks of the archive's chains lie. Blocks are handed out in
// order of a list of positions, nodes first, then files, each chain taking
// the next run of them; the layout orders the list.
enum class BlockLayout {
  // One after another (with a shuffle_seed: as Scattered).
  InOrder,
  // Shuffled within groups of NEIGHBOURHOOD_BLOCKS neighbouring blocks, the
  // groups running forward through the file, as in an archive patched where
  // its blocks were freed: chains step back and forth within a group.
  Neighbourhoods,
  // Shuffled across the whole file.
  Scattered,
  // In order, each block after a gap that grows from none to 63 blocks, over
  // and over: chains jump further and further ahead.
  GrowingGaps,
};

// The blocks of a group of BlockLayout::Neighbourhoods.
inline constexpr std::size_t NEIGHBOURHOOD_BLOCKS = 64;

// The shape of the archive the builder writes.
struct BuilderOptions {
  // Block length, its 4-byte link included; at least 4. With 4 (no payload)
  // each chain is two blocks holding only their links, then a last block,
  // placed after all other blocks, holding all the chain's bytes.
  std::uint32_t block_size = 1024;
  // Most entries in one node, 1 to 61; fewer make a deeper tree.
  std::size_t entries_per_node = ENTRY_SLOT_COUNT;
  // Where the blocks lie; shuffled layouts are drawn from shuffle_seed (0 when unset).
  BlockLayout layout = BlockLayout::InOrder;
  // Shuffles blocks in an order drawn from this seed, as `layout` says; with
  // the InOrder layout, scatters them across the whole file.
  std::optional<std::uint64_t> shuffle_seed{};
  // Leaves one child gap (a branch slot from 1 to n) empty, as 0, in each
  // non-leaf node; the entries go to the other children.
  bool zero_branch_slots = false;
  // Fills what the walk must not read: branch slots beyond n (slots 1 to 61 of
  // a leaf) with offsets that would loop or lie past the end, and entry slots
  // beyond the count with entries that would replace real ones.
  bool fill_unused_slots = false;
};

// A built archive and what reading it must give.
struct BuiltArchive {
  std::vector<std::uint8_t> bytes;
  DatHeader header;
  // For each id, the index (in the builder's files) of the entry the walk meets
  // last, which the archive's index keeps.
  std::unordered_map<std::uint32_t, std::size_t> winners;
  std::size_t node_count = 0;
  // Levels of nodes: 1 for a lone root.
  std::size_t depth = 0;
};

// Collects files, then writes them as one archive image.
class ArchiveBuilder {
 public:
  explicit ArchiveBuilder(BuilderOptions options = {}) : options_(options) {}

  // Adds a file; returns its index among the builder's files.
  std::size_t add_file(std::uint32_t id, std::vector<std::uint8_t> contents,
                       Storage storage = Storage::Plain);

  const std::vector<ArchiveFile>& files() const noexcept { return files_; }

  // The archive image, or why it cannot be built (block size below 4,
  // entries per node outside 1 to 61, an image of 4 GiB or more).
  std::expected<BuiltArchive, std::string> build() const;

  // Builds the archive and writes it to `path`.
  std::expected<BuiltArchive, std::string> write_to(const std::filesystem::path& path) const;

 private:
  BuilderOptions options_;
  std::vector<ArchiveFile> files_;
};

}  // namespace brackenmoor_dat::testing
