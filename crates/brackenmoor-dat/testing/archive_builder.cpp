#include <brackenmoor_dat/testing/archive_builder.hpp>

#include <algorithm>
#include <limits>
#include <numeric>
#include <span>
#include <utility>

#include <fmt/format.h>

#include <brackenmoor_dat/archive_format.hpp>
#include <brackenmoor_dat/testing/archive_image.hpp>
#include <brackenmoor_dat/testing/lrs_encoder.hpp>
#include <brackenmoor_dat/testing/prng.hpp>

namespace brackenmoor_dat::testing {
namespace {

// Values the builder writes into header fields that readers only hold.
constexpr std::uint32_t BUILDER_MAGIC = 0x00005442;
constexpr std::uint32_t BUILDER_DATASET = 1;
// Blocks that only link on, ahead of the last block, in each chain of an
// archive whose blocks have no payload (block size 4).
constexpr std::size_t EMPTY_PAYLOAD_LINK_BLOCKS = 2;
// An offset far past the end of any image the builder makes.
constexpr std::uint32_t OFFSET_PAST_END = 0xFFFFFFF0;

// One node of the planned tree. A non-leaf node has entries.size() + 1
// children; an empty child is written as branch slot 0.
struct PlannedNode {
  std::vector<std::size_t> entries;                  // indices into the builder's files
  std::vector<std::optional<std::size_t>> children;  // indices into the plan
};

// Lays files (sorted by id, repeated ids in the order added) out as a B-tree.
class TreePlanner {
 public:
  TreePlanner(std::size_t entries_per_node, bool zero_branch_slots)
      : per_node_(entries_per_node), zero_branch_slots_(zero_branch_slots) {}

  // Plans the subtree holding `items`; returns its node's index.
  std::size_t plan(std::span<const std::size_t> items) {
    std::size_t height = 0;
    while (items.size() > capacity(height)) ++height;
    PlannedNode node;
    if (height == 0) {
      node.entries.assign(items.begin(), items.end());
    } else {
      const std::size_t below = capacity(height - 1);
      std::size_t separators = 1;
      while (items.size() - separators > used_children(separators) * below) ++separators;
      const std::size_t empty_slot = zero_branch_slots_ ? 1 + nodes_.size() % separators
                                                        : std::numeric_limits<std::size_t>::max();
      const std::size_t filled = used_children(separators);
      const std::size_t spread = items.size() - separators;
      std::size_t position = 0;
      std::size_t child_number = 0;
      for (std::size_t slot = 0; slot <= separators; ++slot) {
        if (slot == empty_slot) {
          node.children.emplace_back(std::nullopt);
        } else {
          const std::size_t share = spread / filled + (child_number < spread % filled ? 1 : 0);
          ++child_number;
          node.children.emplace_back(plan(items.subspan(position, share)));
          position += share;
        }
        if (slot < separators) node.entries.push_back(items[position++]);
      }
    }
    nodes_.push_back(std::move(node));
    return nodes_.size() - 1;
  }

  std::vector<PlannedNode> take_nodes() { return std::move(nodes_); }

 private:
  std::size_t used_children(std::size_t separators) const {
    return zero_branch_slots_ ? separators : separators + 1;
  }

  // Most entries a subtree of `height` (0: a leaf) can hold, saturating.
  std::size_t capacity(std::size_t height) const {
    std::size_t total = per_node_;
    for (std::size_t level = 0; level < height; ++level) {
      const std::size_t children = used_children(per_node_);
      if (total > (std::numeric_limits<std::size_t>::max() - per_node_) / children) {
        return std::numeric_limits<std::size_t>::max();
      }
      total = per_node_ + children * total;
    }
    return total;
  }

  std::size_t per_node_;
  bool zero_branch_slots_;
  std::vector<PlannedNode> nodes_;
};

// Walks the plan as the reader walks the directory (a node's entries, then
// its children in slot order), recording the entry met last for every id.
void record_winners(const std::vector<PlannedNode>& nodes, std::size_t node_index,
                    const std::vector<ArchiveFile>& files, std::size_t depth, BuiltArchive& built) {
  const PlannedNode& node = nodes[node_index];
  built.depth = std::max(built.depth, depth);
  for (const std::size_t file : node.entries) built.winners[files[file].id] = file;
  for (const auto& child : node.children) {
    if (child) record_winners(nodes, *child, files, depth + 1, built);
  }
}

std::size_t blocks_for(std::size_t length, std::size_t payload) {
  return (length + payload - 1) / payload;
}

// The gap before the `index`-th block of BlockLayout::GrowingGaps, in blocks:
// 0, 1, 3, 7, 15, 31, 63, then again from 0.
std::size_t growing_gap(std::size_t index) { return (std::size_t{1} << (index % 7)) - 1; }

// Shuffles `positions[begin, end)` with `prng`.
void shuffle(std::vector<std::uint32_t>& positions, std::size_t begin, std::size_t end,
             Prng& prng) {
  for (std::size_t index = end - begin; index > 1; --index) {
    std::swap(positions[begin + index - 1], positions[begin + prng.below(index)]);
  }
}

// The block places that `count` blocks laid out as `layout` take, gaps included.
std::uint64_t block_slots(BlockLayout layout, std::uint64_t count) {
  std::uint64_t slots = count;
  if (layout == BlockLayout::GrowingGaps) {
    for (std::uint64_t index = 0; index < 7; ++index) {
      slots += (count / 7 + (index < count % 7 ? 1 : 0)) * growing_gap(index);
    }
  }
  return slots;
}

// The offsets of `count` blocks of `block_size` from `data_start` in the
// order that `layout` hands them out.
std::vector<std::uint32_t> block_positions(BlockLayout layout, std::uint64_t seed,
                                           std::size_t count, std::uint32_t block_size,
                                           std::uint64_t data_start) {
  std::vector<std::uint32_t> positions(count);
  std::uint64_t slots = 0;
  for (std::size_t index = 0; index < count; ++index) {
    if (layout == BlockLayout::GrowingGaps) slots += growing_gap(index);
    positions[index] = static_cast<std::uint32_t>(data_start + slots * block_size);
    ++slots;
  }
  Prng prng(seed);
  if (layout == BlockLayout::Scattered) shuffle(positions, 0, count, prng);
  if (layout == BlockLayout::Neighbourhoods) {
    for (std::size_t begin = 0; begin < count; begin += NEIGHBOURHOOD_BLOCKS) {
      shuffle(positions, begin, std::min(count, begin + NEIGHBOURHOOD_BLOCKS), prng);
    }
  }
  return positions;
}

}  // namespace

std::size_t ArchiveBuilder::add_file(std::uint32_t id, std::vector<std::uint8_t> contents,
                                     Storage storage) {
  files_.push_back(ArchiveFile{id, std::move(contents), storage});
  return files_.size() - 1;
}

std::expected<BuiltArchive, std::string> ArchiveBuilder::build() const {
  if (options_.block_size < BLOCK_LINK_SIZE) {
    return std::unexpected(
        fmt::format("block size {} leaves no room for a block's link", options_.block_size));
  }
  if (options_.entries_per_node < 1 || options_.entries_per_node > ENTRY_SLOT_COUNT) {
    return std::unexpected(
        fmt::format("{} entries per node is outside 1 to 61", options_.entries_per_node));
  }

  std::vector<std::size_t> order(files_.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // By id, repeated ids in the order added.
  std::ranges::sort(order, {},
                    [&](std::size_t index) { return std::pair(files_[index].id, index); });
  TreePlanner planner(options_.entries_per_node, options_.zero_branch_slots);
  const std::size_t root = planner.plan(order);
  const std::vector<PlannedNode> nodes = planner.take_nodes();

  BuiltArchive built;
  built.node_count = nodes.size();
  record_winners(nodes, root, files_, 1, built);

  std::vector<std::vector<std::uint8_t>> stored;
  stored.reserve(files_.size());
  for (const ArchiveFile& file : files_) {
    stored.push_back(file.storage == Storage::Compressed ? compress_lrs(file.contents)
                                                         : file.contents);
  }

  // Hand out block positions: nodes first, then files, each chain taking the
  // next run of positions from a sequential or shuffled order.
  const std::uint32_t block_size = options_.block_size;
  const std::size_t payload = block_size - BLOCK_LINK_SIZE;
  // Blocks of a chain of `length` bytes drawn from the order of positions.
  // Without payloads these hold only links, and a last block placed after
  // them all holds every byte.
  const auto blocks_in_order = [&](std::size_t length) -> std::size_t {
    if (length == 0) return 0;
    return payload == 0 ? EMPTY_PAYLOAD_LINK_BLOCKS : blocks_for(length, payload);
  };
  std::size_t block_count = nodes.size() * blocks_in_order(NODE_SIZE);
  std::uint64_t last_block_bytes = 0;
  for (const auto& bytes : stored) block_count += blocks_in_order(bytes.size());
  if (payload == 0) {
    last_block_bytes = nodes.size() * (BLOCK_LINK_SIZE + NODE_SIZE);
    for (const auto& bytes : stored) {
      if (!bytes.empty()) last_block_bytes += BLOCK_LINK_SIZE + bytes.size();
    }
  }
  const std::uint64_t data_start =
      (std::uint64_t{HEADER_OFFSET} + HEADER_SIZE + block_size - 1) / block_size * block_size;
  const BlockLayout layout = options_.layout == BlockLayout::InOrder && options_.shuffle_seed
                                 ? BlockLayout::Scattered
                                 : options_.layout;
  const std::uint64_t slots = block_slots(layout, block_count);
  const std::uint64_t image_size = data_start + slots * block_size + last_block_bytes;
  if (image_size > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(
        fmt::format("an image of {} bytes does not fit 32-bit offsets", image_size));
  }
  const std::vector<std::uint32_t> positions = block_positions(
      layout, options_.shuffle_seed.value_or(0), block_count, block_size, data_start);
  std::size_t next_position = 0;
  std::uint64_t next_last_block = data_start + slots * block_size;
  const auto take_chain = [&](std::size_t length) {
    const std::size_t count = blocks_in_order(length);
    std::vector<std::uint32_t> chain(
        positions.begin() + static_cast<std::ptrdiff_t>(next_position),
        positions.begin() + static_cast<std::ptrdiff_t>(next_position + count));
    next_position += count;
    if (payload == 0 && length > 0) {
      chain.push_back(static_cast<std::uint32_t>(next_last_block));
      next_last_block += BLOCK_LINK_SIZE + length;
    }
    return chain;
  };

  std::vector<std::vector<std::uint32_t>> node_chains;
  for (std::size_t index = 0; index < nodes.size(); ++index)
    node_chains.push_back(take_chain(NODE_SIZE));
  std::vector<std::vector<std::uint32_t>> file_chains;
  for (const auto& bytes : stored) file_chains.push_back(take_chain(bytes.size()));

  ArchiveImage image(static_cast<std::size_t>(image_size));
  built.header = DatHeader{
      .magic = BUILDER_MAGIC,
      .block_size = block_size,
      .file_size = static_cast<std::uint32_t>(image_size),
      .dataset = BUILDER_DATASET,
      .root_offset = node_chains[root].front(),
      .version_string = {'s', 'y', 'n', 't', 'h', 'e', 't', 'i', 'c'},
      .version_minor = 1,
  };
  image.put_header(built.header);

  for (std::size_t file = 0; file < stored.size(); ++file) {
    image.put_chain(file_chains[file], stored[file], block_size);
  }

  const auto entry_for = [&](std::size_t file) {
    return DatFileEntry{
        .bit_flags = files_[file].storage == Storage::Compressed ? COMPRESSED_FLAG : 0,
        .id = files_[file].id,
        .offset = file_chains[file].empty() ? 0 : file_chains[file].front(),
        .size = static_cast<std::uint32_t>(stored[file].size()),
        .timestamp = static_cast<std::uint32_t>(file),
        .version = 1,
    };
  };
  for (std::size_t index = 0; index < nodes.size(); ++index) {
    const PlannedNode& planned = nodes[index];
    DirectoryNode node;
    node.entry_count = static_cast<std::uint32_t>(planned.entries.size());
    for (std::size_t slot = 0; slot < planned.entries.size(); ++slot) {
      node.entry_slots[slot] = entry_for(planned.entries[slot]);
    }
    for (std::size_t slot = 0; slot < planned.children.size(); ++slot) {
      if (planned.children[slot])
        node.branches[slot] = node_chains[*planned.children[slot]].front();
    }
    if (options_.fill_unused_slots) {
      const std::size_t first_unused_branch = std::max<std::size_t>(planned.children.size(), 1);
      for (std::size_t slot = first_unused_branch; slot < BRANCH_SLOT_COUNT; ++slot) {
        node.branches[slot] = slot % 2 == 0 ? built.header.root_offset : OFFSET_PAST_END;
      }
      for (std::size_t slot = planned.entries.size(); slot < ENTRY_SLOT_COUNT && !files_.empty();
           ++slot) {
        node.entry_slots[slot] = DatFileEntry{
            .id = files_[slot % files_.size()].id, .offset = OFFSET_PAST_END, .size = 1};
      }
    }
    image.put_node(node_chains[index], node, block_size);
  }

  built.bytes = image.bytes();
  return built;
}

std::expected<BuiltArchive, std::string> ArchiveBuilder::write_to(
    const std::filesystem::path& path) const {
  auto built = build();
  if (!built) return built;
  if (auto written = write_file(path, built->bytes); !written) {
    return std::unexpected(std::move(written).error());
  }
  return built;
}

}  // namespace brackenmoor_dat::testing
