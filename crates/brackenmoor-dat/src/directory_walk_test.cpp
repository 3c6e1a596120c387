#include "directory_walk.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <brackenmoor_dat/internal/directory_node.hpp>
#include <brackenmoor_dat/testing/encoders.hpp>
#include <brackenmoor_dat/testing/prng.hpp>

#include "test_support.hpp"

namespace brackenmoor_dat {
namespace {

using test_support::entry_for;
using test_support::node_with;

// A length for which no directory of these tests meets the node limit.
constexpr std::uint64_t ROOMY_FILE_LENGTH = std::uint64_t{1} << 32;

// Directory nodes held in memory by offset; an offset that holds none fails
// to read as the end of the file does. Counts the reads of each offset.
class NodesInMemory final : public DirectoryNodeSource {
 public:
  std::map<std::uint32_t, DirectoryNode> nodes;
  std::map<std::uint32_t, int> reads;

  std::expected<void, DatError> read_node(std::uint32_t offset,
                                          std::span<std::uint8_t, NODE_SIZE> into) override {
    ++reads[offset];
    const auto node = nodes.find(offset);
    if (node == nodes.end()) return std::unexpected(IoError::fill_whole_buffer());
    std::ranges::copy(testing::encode_node(node->second), into.begin());
    return {};
  }
};

// What loading a directory gives: its ids in the order the index iterates
// them, with their entries, or an error.
using Loaded = std::expected<std::vector<std::pair<std::uint32_t, DatFileEntry>>, DatError>;

Loaded loaded_by_walk(NodesInMemory& nodes, std::uint32_t root) {
  auto entries = load_directory(root, ROOMY_FILE_LENGTH, nodes);
  if (!entries) return std::unexpected(entries.error());
  std::vector<std::pair<std::uint32_t, DatFileEntry>> listed;
  for (const auto& [id, entry] : *entries) listed.emplace_back(id, entry);
  return listed;
}

// `loaded` as text, for readable failure reports: each id with its entry's
// offset, which tells the entries of the fixtures apart, or the error.
std::string text_of(const Loaded& loaded) {
  if (!loaded) return loaded.error().debug();
  std::string text;
  for (const auto& [id, entry] : *loaded) {
    text += fmt::format("{}:{}/{}/{}/{} ", id, entry.offset, entry.size, entry.bit_flags,
                        entry.timestamp);
  }
  return text;
}

// The walk as the archive format describes it, followed to the letter: each
// branch walked again however often it was walked before. Gives up (nullopt)
// after `most_visits` node visits.
class ReferenceWalk {
 public:
  ReferenceWalk(const NodesInMemory& nodes, std::uint64_t most_visits)
      : nodes_(nodes), visits_left_(most_visits) {}

  std::optional<Loaded> load(std::uint32_t root) {
    if (root != 0) {
      auto walked = walk(root);
      if (!walked) return std::nullopt;
      if (!walked->has_value()) return std::unexpected(walked->error());
    }
    std::vector<std::pair<std::uint32_t, DatFileEntry>> listed;
    std::map<std::uint32_t, std::size_t> place;
    for (const DatFileEntry& entry : met_) {
      const auto [where, is_new] = place.try_emplace(entry.id, listed.size());
      if (is_new) {
        listed.emplace_back(entry.id, entry);
      } else {
        listed[where->second].second = entry;
      }
    }
    return listed;
  }

 private:
  // The node at `offset` and its subtree; nullopt when out of visits.
  std::optional<std::expected<void, DatError>> walk(std::uint32_t offset) {
    if (visits_left_-- == 0) return std::nullopt;
    const auto found = nodes_.nodes.find(offset);
    if (found == nodes_.nodes.end()) return std::unexpected(IoError::fill_whole_buffer());
    const auto bytes = testing::encode_node(found->second);
    auto node = decode_directory_node(bytes);
    if (!node) return std::unexpected(DatError(node.error()));
    for (std::uint32_t index = 0; index < node->entry_count; ++index) {
      met_.push_back(node->entry_slots[index]);
    }
    if (node->is_leaf()) return std::expected<void, DatError>{};
    path_.insert(offset);
    for (std::size_t slot = 0; slot <= std::min<std::size_t>(node->entry_count, 61); ++slot) {
      const std::uint32_t child = node->branches[slot];
      if (child == 0) continue;
      if (path_.contains(child)) {
        return std::unexpected(DatError::Corruption{
            fmt::format("directory loop: branch slot {} of the node at offset {} leads back to "
                        "the node at offset {}",
                        slot, offset, child)});
      }
      auto walked = walk(child);
      if (!walked || !walked->has_value()) return walked;
    }
    path_.erase(offset);
    return std::expected<void, DatError>{};
  }

  const NodesInMemory& nodes_;
  std::uint64_t visits_left_;
  std::set<std::uint32_t> path_;
  std::vector<DatFileEntry> met_;
};

// Node offsets of the fixtures: far apart, never 0.
constexpr std::uint32_t offset_of(std::size_t node) {
  return static_cast<std::uint32_t>(1000 + node * 2000);
}

// An entry of `id` told apart from every other entry by its offset.
DatFileEntry tagged_entry(std::uint32_t id, std::uint32_t tag) { return entry_for(id, tag); }

TEST(DirectoryWalkTest, SharedNodesAndTheirWinnersOnSmallFixtures) {
  const std::uint32_t r = offset_of(0), a = offset_of(1), b = offset_of(2), c = offset_of(3);
  struct Case {
    const char* name;
    std::map<std::uint32_t, DirectoryNode> nodes;
  };
  const Case cases[] = {
      {"a node met between two visits of a shared node holds its id: the second visit wins",
       {{r, node_with({tagged_entry(7, 1), tagged_entry(8, 2)}, {a, b, a})},
        {a, node_with({tagged_entry(7, 10)})},
        {b, node_with({tagged_entry(7, 20), tagged_entry(9, 21)})}}},
      {"a shared node below a shared node, reached from two levels",
       {{r, node_with({tagged_entry(1, 1), tagged_entry(2, 2)}, {a, b, c})},
        {a, node_with({tagged_entry(1, 10)}, {c, b})},
        {b, node_with({tagged_entry(2, 20)})},
        {c, node_with({tagged_entry(2, 30), tagged_entry(1, 31)})}}},
      {"the same node in every slot",
       {{r, node_with({tagged_entry(1, 1), tagged_entry(2, 2), tagged_entry(3, 3)}, {a, a, a, a})},
        {a, node_with({tagged_entry(2, 10)})}}},
      {"a read that fails after a shared node was walked twice",
       {{r, node_with({tagged_entry(1, 1), tagged_entry(2, 2)}, {a, a, 0x7FFF0000})},
        {a, node_with({tagged_entry(1, 10)})}}},
      {"a loop below the second branch to a shared node",
       {{r, node_with({tagged_entry(1, 1)}, {a, b})},
        {a, node_with({tagged_entry(1, 10)}, {c})},
        {b, node_with({tagged_entry(1, 20)}, {a, r})},
        {c, node_with({tagged_entry(1, 30)})}}},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    NodesInMemory nodes;
    nodes.nodes = test_case.nodes;
    const auto expected = ReferenceWalk(nodes, 1000).load(r);
    ASSERT_TRUE(expected);
    EXPECT_EQ(text_of(loaded_by_walk(nodes, r)), text_of(*expected));
    for (const auto& [offset, count] : nodes.reads) EXPECT_EQ(count, 1) << "node " << offset;
  }
}

// Random directories of a few nodes, ids drawn from a small pool so that they
// repeat across nodes, against the reference walk: directed acyclic graphs of
// shared nodes, graphs with loops, nodes missing from the file and nodes with
// too many entries.
TEST(DirectoryWalkTest, AgreesWithTheFullWalkOnRandomDirectories) {
  constexpr int directories = 3000;
  constexpr std::uint64_t most_visits = 100'000;
  int compared = 0;
  int failed = 0;
  for (int seed = 0; seed < directories; ++seed) {
    testing::Prng prng(static_cast<std::uint64_t>(seed));
    const std::size_t node_count = 1 + prng.below(10);
    const bool loops_allowed = prng.below(3) == 0;
    NodesInMemory nodes;
    std::uint32_t next_tag = 1;
    for (std::size_t index = 0; index < node_count; ++index) {
      if (index > 0 && prng.below(30) == 0) continue;  // missing: its read fails
      DirectoryNode node;
      node.entry_count = static_cast<std::uint32_t>(prng.below(5));
      for (std::uint32_t slot = 0; slot < node.entry_count; ++slot) {
        node.entry_slots[slot] =
            tagged_entry(static_cast<std::uint32_t>(prng.below(6)), next_tag++);
      }
      if (prng.below(60) == 0) node.entry_count = 62;
      const bool leaf = index + 1 == node_count || prng.below(4) == 0;
      for (std::size_t slot = 0; !leaf && slot <= 5; ++slot) {
        if (slot > 0 && prng.below(5) == 0) continue;
        // Without loops, branches lead only to later nodes.
        const std::size_t first = loops_allowed ? 0 : index + 1;
        node.branches[slot] = offset_of(first + prng.below(node_count - first));
      }
      nodes.nodes[offset_of(index)] = node;
    }
    SCOPED_TRACE(seed);
    const auto expected = ReferenceWalk(nodes, most_visits).load(offset_of(0));
    if (!expected) continue;  // too many visits for the reference
    ++compared;
    if (!expected->has_value()) ++failed;
    ASSERT_EQ(text_of(loaded_by_walk(nodes, offset_of(0))), text_of(*expected));
    for (const auto& [offset, count] : nodes.reads) ASSERT_EQ(count, 1) << "node " << offset;
  }
  // Most directories were compared, with both outcomes well represented.
  EXPECT_GT(compared, directories * 9 / 10);
  EXPECT_GT(failed, compared / 10);
  EXPECT_LT(failed, compared * 9 / 10);
}

}  // namespace
}  // namespace brackenmoor_dat
