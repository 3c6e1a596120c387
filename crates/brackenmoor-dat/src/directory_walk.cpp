#include "directory_walk.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include <brackenmoor_dat/internal/directory_node.hpp>

#include "entry_array.hpp"
#include "tabulation_hash.hpp"

namespace brackenmoor_dat {
namespace {

// A distinct node the walk has read.
struct WalkedNode {
  std::uint32_t offset;
  std::uint8_t entry_count;
  std::uint8_t child_count;  // branch slots followed, zeros left out
  // On the path from the root, while the forward walk is below this node.
  bool on_path;
  // Met by the walk in reverse.
  bool met_in_reverse;
  std::size_t first_entry;  // where its entries lie among the met entries
  std::size_t first_child;  // where its children lie in DirectoryWalk::children_
};

// A node on the path from the root that is not a leaf, with the next branch
// slot to follow.
struct PathStep {
  std::uint32_t node;  // in DirectoryWalk::nodes_
  std::size_t next_slot;
  std::size_t last_slot;
  std::size_t next_child;  // where the next child goes in DirectoryWalk::children_
  std::array<std::uint32_t, BRANCH_SLOT_COUNT> branches;
};

// The node read at each offset: open addressing with linear probing over a
// power of two of slots, at most half in use, the offsets hashed by the
// process's keyed hash so that offsets an archive's author picks cannot crowd
// it. Offset 0 names no node and marks an empty slot.
class NodesByOffset {
 public:
  // The node at `offset` (not 0), or nullptr when none was recorded.
  const std::uint32_t* find(std::uint32_t offset) const noexcept {
    const Slot& slot = slots_[slot_of(offset)];
    return slot.offset == 0 ? nullptr : &slot.node;
  }

  // Records `node` at `offset` (not 0), which holds none yet. Throws
  // std::bad_alloc when memory runs out.
  void insert(std::uint32_t offset, std::uint32_t node) {
    if ((count_ + 1) * 2 > slots_.size()) {
      std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(slots_.size() * 2));
      ++slot_count_bits_;
      for (const Slot& slot : old) {
        if (slot.offset != 0) slots_[slot_of(slot.offset)] = slot;
      }
    }
    slots_[slot_of(offset)] = Slot{offset, node};
    ++count_;
  }

 private:
  struct Slot {
    std::uint32_t offset = 0;
    std::uint32_t node = 0;
  };

  // The slot that holds `offset`, or the empty one where its search ended.
  std::size_t slot_of(std::uint32_t offset) const noexcept {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = process_hash().home_slot(offset, slot_count_bits_);
    while (slots_[slot].offset != 0 && slots_[slot].offset != offset) slot = (slot + 1) & mask;
    return slot;
  }

  static constexpr std::size_t FIRST_SLOT_COUNT_BITS = 6;
  std::vector<Slot> slots_ = std::vector<Slot>(std::size_t{1} << FIRST_SLOT_COUNT_BITS);
  std::size_t slot_count_bits_ = FIRST_SLOT_COUNT_BITS;
  std::size_t count_ = 0;
};

class DirectoryWalk {
 public:
  DirectoryWalk(std::uint64_t file_length, DirectoryNodeSource& source)
      : node_limit_((file_length / NODE_SIZE + 1) * 2),
        file_length_(file_length),
        source_(source) {}

  // Walks forward from the root, reading each distinct node once, and stops
  // at the first error the full walk would meet.
  std::expected<void, DatError> walk_forward(std::uint32_t root_offset);

  // The index of what the forward walk met, each id keeping the entry the
  // full walk would meet last.
  Entries index() &&;

 private:
  // Reads the node at `offset`, which the walk has not met before, keeps its
  // entries and, when it is not a leaf, puts it on the path.
  std::expected<void, DatError> read_new_node(std::uint32_t offset);

  // The nodes in the order the full walk, run backwards, meets them for the
  // last time: each node's children from the last slot to the first, each
  // child before the node itself. Each is met only once: a node that the walk
  // backwards met already holds nothing that it has not met.
  std::vector<std::uint32_t> nodes_walked_in_reverse();

  const std::uint64_t node_limit_;
  const std::uint64_t file_length_;
  DirectoryNodeSource& source_;
  // Every distinct node, in the order first met.
  std::vector<WalkedNode> nodes_;
  // The children of each node, as positions in nodes_, in slot order.
  std::vector<std::uint32_t> children_;
  // The entries of every distinct node, in the order first met.
  EntryArray met_;
  NodesByOffset node_at_offset_;
  std::vector<PathStep> path_;
  std::array<std::uint8_t, NODE_SIZE> bytes_{};
};

std::expected<void, DatError> DirectoryWalk::read_new_node(std::uint32_t offset) {
  if (nodes_.size() >= node_limit_) {
    return std::unexpected(DatError::Corruption{fmt::format(
        "directory reaches a node at offset {} beyond the {} distinct nodes that an archive of "
        "{} bytes can hold",
        offset, node_limit_, file_length_)});
  }
  if (auto read = source_.read_node(offset, bytes_); !read) return read;
  auto node = decode_directory_node_head(bytes_);
  if (!node) return std::unexpected(std::move(node).error());

  const auto index = static_cast<std::uint32_t>(nodes_.size());
  const std::size_t last_slot = std::min<std::size_t>(node->entry_count, BRANCH_SLOT_COUNT - 1);
  const std::size_t child_count =
      node->is_leaf() ? 0
                      : static_cast<std::size_t>(std::count_if(
                            node->branches.begin(), node->branches.begin() + last_slot + 1,
                            [](std::uint32_t branch) { return branch != 0; }));
  nodes_.push_back(WalkedNode{
      .offset = offset,
      .entry_count = static_cast<std::uint8_t>(node->entry_count),
      .child_count = static_cast<std::uint8_t>(child_count),
      .on_path = child_count != 0,
      .met_in_reverse = false,
      .first_entry = met_.size(),
      .first_child = children_.size(),
  });
  met_.append_stored(std::span(bytes_).subspan(ENTRY_TABLE_OFFSET), node->entry_count);
  node_at_offset_.insert(offset, index);
  if (child_count != 0) {
    path_.push_back(PathStep{index, 0, last_slot, children_.size(), node->branches});
    children_.resize(children_.size() + child_count);
  }
  return {};
}

std::expected<void, DatError> DirectoryWalk::walk_forward(std::uint32_t root_offset) {
  if (auto root = read_new_node(root_offset); !root) return root;
  while (!path_.empty()) {
    PathStep& step = path_.back();
    while (step.next_slot <= step.last_slot && step.branches[step.next_slot] == 0) {
      ++step.next_slot;
    }
    if (step.next_slot > step.last_slot) {
      nodes_[step.node].on_path = false;
      path_.pop_back();
      continue;
    }
    const std::size_t slot = step.next_slot++;
    const std::uint32_t child = step.branches[slot];
    const std::size_t child_position = step.next_child++;
    if (const std::uint32_t* known = node_at_offset_.find(child); known != nullptr) {
      // Met before: on the path, a loop; otherwise its subtree was walked
      // whole, without error, and walking it again would add nothing.
      if (nodes_[*known].on_path) {
        return std::unexpected(DatError::Corruption{fmt::format(
            "directory loop: branch slot {} of the node at offset {} leads back to the node at "
            "offset {}",
            slot, nodes_[step.node].offset, child)});
      }
      children_[child_position] = *known;
      continue;
    }
    children_[child_position] = static_cast<std::uint32_t>(nodes_.size());
    if (auto read = read_new_node(child); !read) return read;
  }
  return {};
}

std::vector<std::uint32_t> DirectoryWalk::nodes_walked_in_reverse() {
  std::vector<std::uint32_t> order;
  order.reserve(nodes_.size());
  // The nodes entered and not yet left, each with the count of its children
  // still to walk.
  std::vector<std::pair<std::uint32_t, std::size_t>> stack;
  const auto enter = [&](std::uint32_t node) {
    nodes_[node].met_in_reverse = true;
    stack.emplace_back(node, nodes_[node].child_count);
  };
  enter(0);
  while (!stack.empty()) {
    auto& [node, children_left] = stack.back();
    if (children_left == 0) {
      order.push_back(node);
      stack.pop_back();
      continue;
    }
    const std::uint32_t child = children_[nodes_[node].first_child + --children_left];
    if (!nodes_[child].met_in_reverse) enter(child);
  }
  return order;
}

Entries DirectoryWalk::index() && {
  if (nodes_.empty()) return {};
  // The full walk meets the nodes, for the last time, in the reverse of the
  // order the walk backwards gives; the entries of each stand in that order.
  std::vector<std::uint32_t> order = nodes_walked_in_reverse();
  std::ranges::reverse(order);
  bool in_order = true;
  for (std::size_t position = 0; position < order.size() && in_order; ++position) {
    in_order = order[position] == position;
  }
  // In a tree, and wherever the last visits to the nodes keep the order of
  // their first visits, the entries already stand in that order.
  if (in_order) return index_entries(std::move(met_));

  if (met_.size() > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
  std::vector<std::uint32_t> ranks(met_.size());
  std::uint32_t rank = 0;
  for (const std::uint32_t node : order) {
    const WalkedNode& walked = nodes_[node];
    for (std::size_t entry = 0; entry < walked.entry_count; ++entry) {
      ranks[walked.first_entry + entry] = rank++;
    }
  }
  return index_entries(std::move(met_), std::move(ranks));
}

}  // namespace

std::expected<Entries, DatError> load_directory(std::uint32_t root_offset,
                                                std::uint64_t file_length,
                                                DirectoryNodeSource& source) {
  if (root_offset == 0) return Entries{};
  DirectoryWalk walk(file_length, source);
  if (auto walked = walk.walk_forward(root_offset); !walked) {
    return std::unexpected(std::move(walked).error());
  }
  return std::move(walk).index();
}

}  // namespace brackenmoor_dat
