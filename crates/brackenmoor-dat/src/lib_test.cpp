/*
 * Builds small archive images by hand, writes them to a temporary directory and opens them, to pin
 * down how directories load, how block chains are followed and how files are fetched. Each fixture
 * holds an image that grows from the header's space onward; a case appends nodes or blocks, puts
 * the header last with the root it got back, then opens the result. Expected errors are compared
 * down to their messages, so a change of wording or of the field where a read fails shows up here.
 * Further cases cover moving a database, concurrent readers, a small thread stack and paths that
 * are not regular files.
 */
#include <brackenmoor_dat/brackenmoor_dat.hpp>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include <brackenmoor_dat/testing/lrs_encoder.hpp>

#include "test_support.hpp"

namespace brackenmoor_dat {
namespace {

using testing::ArchiveImage;
using testing::TemporaryDirectory;
using namespace test_support;

// The message of the Io error at the end of the file.
constexpr std::string_view END_OF_FILE_MESSAGE = "IO error: failed to fill whole buffer";

// An image with room for the header; the header is written by finish().
class DirectoryTest : public ::testing::Test {
 protected:
  // Starting past the header keeps what is appended clear of the bytes put_header writes.
  ArchiveImage image{HEADER_OFFSET + HEADER_SIZE};
  TemporaryDirectory directory;

  // Can be called repeatedly in a case: the header is put afresh each time, while nodes appended
  // earlier stay in the image.
  std::expected<DatDatabase, DatError> open_with_root(std::uint32_t root,
                                                      std::uint32_t block_size = NODE_BLOCK_SIZE) {
    image.put_header(header_with(block_size, root));
    return open_image(image, directory);
  }

  // The ids in the index mapped to their entries' offsets, which tests use to
  // tell apart entries of the same id.
  static std::map<std::uint32_t, std::uint32_t> offsets_by_id(const DatDatabase& database) {
    // An ordered map makes the comparison independent of the order in which the index iterates.
    std::map<std::uint32_t, std::uint32_t> result;
    for (const auto& [id, entry] : database.entries()) result[id] = entry.offset;
    return result;
  }
};

// A root offset of 0 means there is no directory, which is an empty archive and not an error.
TEST_F(DirectoryTest, ArchiveWithoutDirectoryOpensEmpty) {
  auto database = open_with_root(0);
  ASSERT_TRUE(database) << database.error().debug();
  EXPECT_TRUE(database->entries().empty());
  EXPECT_EQ(database->get_file(0x30000000).error(), DatError(DatError::NotFound{0x30000000}));
}

// Unlike a root offset of 0, a node is really read here; it just has nothing to give.
TEST_F(DirectoryTest, RootLeafWithoutEntriesGivesEmptyIndex) {
  const std::uint32_t root = append_node(image, node_with({}));
  auto database = open_with_root(root);
  ASSERT_TRUE(database) << database.error().debug();
  EXPECT_EQ(database->entries().size(), 0U);
}

TEST_F(DirectoryTest, FullNodeLoadsAllSixtyOneEntries) {
  DirectoryNode node;
  node.entry_count = ENTRY_SLOT_COUNT;
  for (std::uint32_t slot = 0; slot < ENTRY_SLOT_COUNT; ++slot) {
    // Id, offset, size and flags each depend on the slot, so an entry read from the wrong place
    // cannot match. Slot 60, the last, gets id 160 and offset 5060.
    node.entry_slots[slot] = entry_for(100 + slot, 5000 + slot, slot, slot);
  }
  auto database = open_with_root(append_node(image, node));
  ASSERT_TRUE(database) << database.error().debug();
  EXPECT_EQ(database->entries().size(), ENTRY_SLOT_COUNT);
  const DatFileEntry* last = database->entries().find(160);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(*last, entry_for(160, 5060, 60, 60));
}

// A node has room for 61 entries, so a 62nd would start where the node's bytes end, and its first
// field is the one that fails. A count of 0xFFFFFFFF ends at the same place, without running on or
// asking for memory by the count.
TEST_F(DirectoryTest, EntryCountBeyondSixtyOneFailsInBitFlags) {
  for (const std::uint32_t count : {62U, 63U, 0xFFFFFFFFU}) {
    SCOPED_TRACE(count);
    DirectoryNode node;
    node.entry_count = count;
    auto database = open_with_root(append_node(image, node));
    ASSERT_FALSE(database);
    EXPECT_EQ(database.error().message(),
              "Binary read error: failed to fill whole buffer; "
              "While parsing field 'bit_flags' in DatFileEntry");
    ASSERT_NE(database.error().get_if<DatError::BinRead>(), nullptr);
  }
}

// A node whose slot 0 is zero is a leaf and its other slots are ignored. Otherwise a node of n
// entries has its slots 0 to n followed, zero slots being passed over.
TEST_F(DirectoryTest, LeafRuleAndSlotRangeDecideWhichChildrenAreFollowed) {
  const std::uint32_t reached = append_node(image, node_with({entry_for(1)}));
  // Holds id 2, which would turn up in the index if a slot were followed that should not be.
  const std::uint32_t unreached = append_node(image, node_with({entry_for(2)}));
  struct Case {
    const char* name;
    DirectoryNode root;
    std::set<std::uint32_t> ids;
  };
  // With two entries the slots 0, 1 and 2 count, so the zero in slot 1 does not hide slot 2. With
  // one entry slot 2 is out of range, and id 2 stays out.
  const Case cases[] = {
      {"leaf: slot 0 empty, others never followed",
       node_with({entry_for(9)}, {0, unreached, unreached}),
       {9}},
      {"no entries: only slot 0 followed", node_with({}, {reached, unreached}), {1}},
      {"zero slot within 0..n skipped, walk goes on",
       node_with({entry_for(9), entry_for(10)}, {reached, 0, reached}),
       {1, 9, 10}},
      {"slot beyond n not followed", node_with({entry_for(9)}, {reached, 0, unreached}), {1, 9}},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    auto database = open_with_root(append_node(image, test_case.root));
    ASSERT_TRUE(database) << database.error().debug();
    // A set is enough: a child reached through two slots gives its id once in the index.
    std::set<std::uint32_t> ids;
    for (const auto& [id, entry] : database->entries()) ids.insert(id);
    EXPECT_EQ(ids, test_case.ids);
  }
}

TEST_F(DirectoryTest, EntryMetLastWinsForRepeatedIds) {
  // Offsets tell the entries apart: the walk takes a node's own entries, then
  // its children in slot order, and the last entry met stays.
  const std::uint32_t child_low =
      append_node(image, node_with({entry_for(7, 200), entry_for(8, 201)}));
  const std::uint32_t child_high = append_node(image, node_with({entry_for(8, 300)}));
  const std::uint32_t root = append_node(
      image, node_with({entry_for(7, 100), entry_for(7, 101)}, {child_low, 0, child_high}));
  auto database = open_with_root(root);
  ASSERT_TRUE(database) << database.error().debug();
  // Id 7 is met at offsets 100, 101 and 200, id 8 at 201 and then 300; the last of each remains.
  EXPECT_EQ(offsets_by_id(*database), (std::map<std::uint32_t, std::uint32_t>{{7, 200}, {8, 300}}));
}

TEST_F(DirectoryTest, NodeReachedTwiceWithoutLoopLoadsTwice) {
  // The shared node is not a leaf, so it is on the path each time it is walked.
  // Its second visit, after the middle node, gives id 5 its entry again.
  const std::uint32_t below = append_node(image, node_with({entry_for(4, 60)}));
  const std::uint32_t shared = append_node(image, node_with({entry_for(5, 50)}, {below}));
  const std::uint32_t middle = append_node(image, node_with({entry_for(5, 40)}, {shared}));
  const std::uint32_t root = append_node(image, node_with({entry_for(6)}, {shared, middle}));
  auto database = open_with_root(root);
  ASSERT_TRUE(database) << database.error().debug();
  // Id 5 is met at offset 50, then 40 in the middle node, then 50 again. Skipping the shared
  // node's second visit would leave 40.
  EXPECT_EQ(offsets_by_id(*database),
            (std::map<std::uint32_t, std::uint32_t>{{4, 60}, {5, 50}, {6, 0}}));
}

TEST_F(DirectoryTest, BranchBackToNodeOnPathIsCorruption) {
  // root -> middle -> bottom, whose slot 0 leads back to middle.
  const std::uint32_t root = image.allocate(NODE_BLOCK_SIZE);
  // Space is taken for all three nodes before any is written, because they name each other's
  // offsets.
  const std::uint32_t middle = image.allocate(NODE_BLOCK_SIZE);
  const std::uint32_t bottom = image.allocate(NODE_BLOCK_SIZE);
  const auto put = [&](std::uint32_t offset, const DirectoryNode& node) {
    const std::uint32_t blocks[] = {offset};
    image.put_node(blocks, node, NODE_BLOCK_SIZE);
  };
  put(root, node_with({entry_for(1)}, {middle}));
  // Without entries slot 0 is still followed, so the walk goes down to the loop.
  put(middle, node_with({}, {bottom}));
  put(bottom, node_with({}, {middle}));
  auto database = open_with_root(root);
  ASSERT_FALSE(database);
  const auto* corruption = database.error().get_if<DatError::Corruption>();
  ASSERT_NE(corruption, nullptr) << database.error().debug();
  EXPECT_EQ(corruption->description,
            fmt::format("directory loop: branch slot 0 of the node at offset {} leads back to the "
                        "node at offset {}",
                        bottom, middle));

  // A node whose own slot names itself.
  put(root, node_with({}, {root}));
  // The root is overwritten in place, giving the shortest possible loop: a node that is its own
  // child.
  EXPECT_NE(open_with_root(root).error().get_if<DatError::Corruption>(), nullptr);
}

TEST_F(DirectoryTest, FanOutToSharedNodesLoadsEachNodeOnce) {
  // Forty levels, every slot of every node naming the next level: 62^39 visits
  // for a walk that loads a node each time a branch leads to it, 40 nodes read.
  constexpr int levels = 40;
  std::vector<std::uint32_t> offsets(levels);
  for (auto& offset : offsets) offset = image.allocate(NODE_BLOCK_SIZE);
  for (int level = 0; level < levels; ++level) {
    DirectoryNode node;
    node.entry_count = ENTRY_SLOT_COUNT;
    for (std::uint32_t slot = 0; slot < ENTRY_SLOT_COUNT; ++slot) {
      // Slots stay below 100, so ids of different levels cannot collide and the index must end
      // with 40 times 61, or 2440, entries.
      node.entry_slots[slot] = entry_for(static_cast<std::uint32_t>(level) * 100 + slot);
    }
    // With 61 entries all 62 slots are in range. The deepest level keeps its slots zero, which
    // makes it a leaf and ends the walk.
    if (level + 1 < levels) node.branches.fill(offsets[level + 1]);
    const std::uint32_t blocks[] = {offsets[level]};
    image.put_node(blocks, node, NODE_BLOCK_SIZE);
  }
  auto database = open_with_root(offsets[0]);
  ASSERT_TRUE(database) << database.error().debug();
  EXPECT_EQ(database->entries().size(), levels * ENTRY_SLOT_COUNT);
  // Id 3960, the last entry of the deepest level, shows that the walk got to the bottom.
  EXPECT_NE(database->entries().find((levels - 1) * 100 + 60), nullptr);
}

TEST_F(DirectoryTest, MoreNodesThanTheFileCanHoldIsCorruption) {
  // Nodes 12 bytes apart, each a one-block chain (link 0) whose branch slot 0
  // names the next and whose entry count is the next node's link, 0: a path of
  // distinct nodes, far more than a file of this length holds without sharing.
  constexpr std::uint32_t spacing = 12;
  constexpr std::uint32_t nodes = 400;
  // The extra NODE_SIZE lets the last, overlapping node be read whole, so the end of the file does
  // not stop the walk before the limit does.
  const std::uint32_t first = image.allocate(spacing * nodes + NODE_SIZE);
  for (std::uint32_t node = 0; node + 1 < nodes; ++node) {
    // Branch slot 0 is the first field after the block's link. The last node is left zero and
    // would be a leaf.
    image.put_u32(first + node * spacing + BLOCK_LINK_SIZE, first + (node + 1) * spacing);
  }
  auto database = open_with_root(first);
  ASSERT_FALSE(database);
  const auto* corruption = database.error().get_if<DatError::Corruption>();
  ASSERT_NE(corruption, nullptr) << database.error().debug();
  // The limit is twice the number of whole nodes that fit in the file, plus one before doubling.
  // Nodes 0 to limit - 1 are accepted, so the one reported is number limit, at first + limit *
  // spacing; `nodes` has to stay above that.
  const std::uint64_t limit = (image.size() / NODE_SIZE + 1) * 2;
  EXPECT_EQ(corruption->description,
            fmt::format("directory reaches a node at offset {} beyond the {} distinct nodes that "
                        "an archive of {} bytes can hold",
                        first + limit * spacing, limit, image.size()));
}

TEST_F(DirectoryTest, ChildNodePastEndOfFileFailsOpening) {
  // The root itself is sound. One unreadable child still fails the whole opening; no partial index
  // is returned.
  const std::uint32_t root = append_node(image, node_with({entry_for(1)}, {0x7FFFFFF0}));
  auto database = open_with_root(root);
  ASSERT_FALSE(database);
  EXPECT_EQ(database.error().message(), END_OF_FILE_MESSAGE);
}

// Runs `work` on a thread whose stack is only `stack_size` bytes.
void run_with_small_stack(std::size_t stack_size, void (*work)(void*), void* argument) {
  // pthread_create passes a single pointer, so the function and its argument travel together. The
  // struct lives on this stack frame, which is sound because the thread is joined before
  // returning.
  struct Call {
    void (*work)(void*);
    void* argument;
  } call{work, argument};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, stack_size);
  pthread_t thread;
  // A failed ASSERT returns from this helper alone; the caller goes on to check its results, which
  // then still hold their initial values.
  ASSERT_EQ(pthread_create(
                &thread, &attributes,
                [](void* raw) -> void* {
                  auto* inner = static_cast<Call*>(raw);
                  inner->work(inner->argument);
                  return nullptr;
                },
                &call),
            0);
  // After the join the caller may read what `work` stored through `argument`.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

TEST_F(DirectoryTest, DeepTreeLoadsOnSmallStack) {
  // 20,000 levels, each node's slot 0 naming the next; the deepest holds the entry.
  constexpr std::size_t levels = 20000;
  // The file is sized once and offsets are computed, each node lying directly after the one
  // before.
  image.resize(HEADER_OFFSET + HEADER_SIZE + levels * NODE_BLOCK_SIZE);
  for (std::size_t level = 0; level < levels; ++level) {
    const auto offset =
        static_cast<std::uint32_t>(HEADER_OFFSET + HEADER_SIZE + level * NODE_BLOCK_SIZE);
    const bool deepest = level + 1 == levels;
    const DirectoryNode node =
        deepest ? node_with({entry_for(42)}) : node_with({}, {offset + NODE_BLOCK_SIZE});
    const std::uint32_t blocks[] = {offset};
    image.put_node(blocks, node, NODE_BLOCK_SIZE);
  }
  image.put_header(header_with(NODE_BLOCK_SIZE, HEADER_OFFSET + HEADER_SIZE));
  ASSERT_TRUE(image.write_to(directory / "deep.dat"));

  // Carries the path in and the result out, so that the expectations run on the main thread after
  // the join.
  struct Outcome {
    std::filesystem::path path{};
    std::size_t entries = 0;
    std::string error{};
  } outcome{directory / "deep.dat"};
  // 128 KiB over 20,000 levels is less than 7 bytes a level, so a walk that took a stack frame for
  // each level would overflow. The depth of the path must be kept on the heap.
  run_with_small_stack(
      128 * 1024,
      [](void* raw) {
        auto* result = static_cast<Outcome*>(raw);
        auto database = DatDatabase::open(result->path);
        if (database) {
          result->entries = database->entries().size();
        } else {
          result->error = database.error().debug();
        }
      },
      &outcome);
  // Checked before the count so that a failed opening shows its error text.
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.entries, 1U);
}

// Block chains, read directly through read_file_data.
class ChainTest : public ::testing::Test {
 protected:
  ArchiveImage image{HEADER_OFFSET + HEADER_SIZE};
  TemporaryDirectory directory;

  // A root of 0 means no directory is read, so even a block size no node could be stored with can
  // be opened and tried on chains alone.
  DatDatabase open_with_block_size(std::uint32_t block_size) {
    image.put_header(header_with(block_size, 0));
    auto database = open_image(image, directory);
    EXPECT_TRUE(database) << database.error().debug();
    return std::move(*database);
  }
};

// The larger offsets could not be read, so success shows that a size of zero ends before the first
// link is touched.
TEST_F(ChainTest, SizeZeroReadsNothingWhateverTheOffset) {
  const DatDatabase database = open_with_block_size(16);
  for (const std::uint32_t offset : {0U, 1U, 0xFFFFFFFFU}) {
    auto data = database.read_file_data(offset, 0);
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->empty());
  }
}

TEST_F(ChainTest, ChainsReadTheirPayloadsInLinkOrder) {
  constexpr std::uint32_t block_size = 16;  // 12-byte payloads
  const auto data = patterned_bytes(40);
  const std::uint32_t a = image.allocate(block_size);
  const std::uint32_t b = image.allocate(block_size);
  const std::uint32_t c = image.allocate(block_size);
  // Four blocks long, so the cases that use it as a last block have file behind them.
  const std::uint32_t spare = image.allocate(block_size * 4);
  struct Case {
    const char* name;
    std::vector<std::uint32_t> blocks;
    std::uint32_t last_link;
    std::size_t size;
  };
  // The 40 bytes of the second case split as 12, 12, 12 and 4. In the third, a gives 12 and b,
  // whose link is 0, must supply the other 28, running on past its own 16 bytes. In the fourth, 36
  // bytes are exactly three payloads, so the bad link of the last block is not needed.
  const Case cases[] = {
      {"one block, its link not followed", {spare}, 0x7FFFFFF0, 12},
      {"blocks placed out of order", {c, a, b, spare}, 0, 40},
      {"chain ends early: last block read past its end", {a, b}, 0, 40},
      {"chain longer than needed: later links not followed", {a, c, b}, 0x7FFFFFF0, 36},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    // The cases share their blocks, so each writes its own chain over the previous one's just
    // before opening.
    image.put_chain(test_case.blocks, std::span(data).first(test_case.size), block_size,
                    test_case.last_link);
    const DatDatabase database = open_with_block_size(block_size);
    auto read = database.read_file_data(test_case.blocks.front(),
                                        static_cast<std::uint32_t>(test_case.size));
    ASSERT_TRUE(read) << read.error().debug();
    EXPECT_EQ(*read, std::vector<std::uint8_t>(
                         data.begin(), data.begin() + static_cast<std::ptrdiff_t>(test_case.size)));
  }
}

TEST_F(ChainTest, ChainPastEndOfFileFails) {
  const std::uint32_t a = image.allocate(16);
  const std::uint32_t blocks[] = {a};
  // The 12 bytes fill the block's payload, and its link leads far past the end; asking for more
  // than 12 bytes brings that link into use.
  image.put_chain(blocks, patterned_bytes(12), 16, 0x7FFFFFF0);
  const DatDatabase database = open_with_block_size(16);
  struct Case {
    const char* name;
    std::uint32_t offset;
    std::uint32_t size;
  };
  const std::uint32_t file_length = static_cast<std::uint32_t>(image.size());
  // Size 20 takes 12 bytes from a and then needs the bad link. At file_length - 6 the 4-byte link
  // can be read but leaves 2 of the 8 bytes of data. The very large size must fail like the
  // others, not by running out of memory.
  for (const Case& test_case :
       {Case{"link past the end", a, 20}, Case{"first block past the end", 0x7FFFFFF0, 8},
        Case{"last block's data past the end", file_length - 6, 8},
        Case{"size larger than the file", a, 0xFFFFFFF0}}) {
    SCOPED_TRACE(test_case.name);
    auto read = database.read_file_data(test_case.offset, test_case.size);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), DatError(IoError::fill_whole_buffer()));
    EXPECT_EQ(read.error().message(), END_OF_FILE_MESSAGE);
  }
}

// A block of 4 bytes is all link. Blocks that lead on to another give nothing, and the one whose
// link is 0 supplies whatever is still wanted.
TEST_F(ChainTest, BlockSizeFourReadsOnlyTheLastBlockAndStopsALoop) {
  // Payloads are empty: a -> b -> c gathers everything from c; d -> e -> d never ends.
  const auto data = patterned_bytes(10);
  const std::uint32_t a = image.allocate(4);
  const std::uint32_t b = image.allocate(4);
  // As the last block, c holds its link and all 10 bytes, beyond the nominal block size.
  const std::uint32_t c = image.allocate(4 + data.size());
  const std::uint32_t d = image.allocate(4);
  const std::uint32_t e = image.allocate(4);
  const std::uint32_t ending[] = {a, b, c};
  image.put_chain(ending, data, 4);
  const std::uint32_t looping[] = {d, e};
  image.put_chain(looping, {}, 4, d);
  const DatDatabase database = open_with_block_size(4);

  EXPECT_EQ(database.read_file_data(a, 10), data);
  // No block of this loop delivers a byte, so the count of bytes still wanted cannot end the walk;
  // loop detection has to.
  auto read = database.read_file_data(d, 8);
  ASSERT_FALSE(read);
  ASSERT_NE(read.error().get_if<DatError::Corruption>(), nullptr) << read.error().debug();
  // The block named is e, not the chain's start d, so this fixes which block of the loop is
  // reported.
  EXPECT_EQ(read.error().message(),
            fmt::format("Corruption detected: block chain starting at offset {} loops back to the "
                        "block at offset {} before its last block (block size 4)",
                        d, e));
}

TEST_F(ChainTest, BlockSizeBelowFourMakesTheFirstBlockSupplyEverything) {
  // The payload size is unsigned: 3 - 4 wraps to 4294967295, far above the 30 bytes asked for, so
  // the first block counts as the last.
  for (const std::uint32_t block_size : {0U, 1U, 3U}) {
    SCOPED_TRACE(block_size);
    const std::uint32_t a = image.allocate(4);
    image.put_u32(a, 0x7FFFFFF0);  // never followed: the payload size wraps past any size
    const auto data = patterned_bytes(30, static_cast<std::uint8_t>(block_size));
    image.put_bytes(a + 4, data);
    const DatDatabase database = open_with_block_size(block_size);
    EXPECT_EQ(database.read_file_data(a, 30), data);
  }
}

// Nodes are gathered by the directory's own chain reader, not by read_file_data, so loop detection
// is checked there separately, and it has to fail the opening.
TEST_F(ChainTest, DirectoryNodeInLoopingEmptyPayloadChainIsCorruption) {
  const std::uint32_t a = image.allocate(4);
  image.put_u32(a, a);
  image.resize(4 * NODE_SIZE);  // room for the node's bytes, so only the loop stops the read
  image.put_header(header_with(4, a));
  auto database = open_image(image, directory);
  ASSERT_FALSE(database);
  EXPECT_NE(database.error().get_if<DatError::Corruption>(), nullptr) << database.error().debug();
}

// Files fetched by id.
class GetFileTest : public ::testing::Test {
 protected:
  ArchiveImage image{HEADER_OFFSET + HEADER_SIZE};
  TemporaryDirectory directory;
};

TEST_F(GetFileTest, ReturnsStoredOrDecompressedBytesByFlag) {
  const auto plain = bytes_of("abcabcabcabcabcabcabcabc plain text of the file abcabcabc");
  const auto compressed = testing::compress_lrs(plain);
  const std::uint32_t plain_offset = append_file(image, plain);
  const std::uint32_t compressed_offset = append_file(image, compressed);
  const auto size = [](const auto& bytes) { return static_cast<std::uint32_t>(bytes.size()); };
  // The second and third entries differ in flags as well as data: 0xFFFFFFFE sets every bit but
  // the lowest, and its file must come back as stored. The last entry's offset is unreadable,
  // which is harmless because its size is 0.
  const std::uint32_t root = append_node(
      image,
      node_with({
          entry_for(0x30000000, plain_offset, size(plain)),
          entry_for(0x01000001, compressed_offset, size(compressed), COMPRESSED_FLAG),
          entry_for(0x01000002, plain_offset, size(plain), 0xFFFFFFFE),  // other flags ignored
          entry_for(0x01000003, 0x7FFFFFF0, 0, COMPRESSED_FLAG),         // empty compressed file
      }));
  image.put_header(header_with(NODE_BLOCK_SIZE, root));
  auto database = open_image(image, directory);
  ASSERT_TRUE(database) << database.error().debug();
  EXPECT_EQ(database->get_file(0x30000000), plain);
  EXPECT_EQ(database->get_file(0x01000001), plain);
  EXPECT_EQ(database->get_file(0x01000002), plain);
  EXPECT_EQ(database->get_file(0x01000003), std::vector<std::uint8_t>{});
  auto missing = database->get_file(0x30000001);
  ASSERT_FALSE(missing);
  // The id is printed in hexadecimal without a prefix.
  EXPECT_EQ(missing.error().message(), "File ID 30000001 not found in provider");
}

TEST_F(GetFileTest, FailedFetchLeavesArchiveUsable) {
  const auto data = patterned_bytes(100);
  const std::uint32_t offset = append_file(image, data);
  // Entry 2 points past the end of the file. Entry 3 starts on real data but claims almost 4 GiB
  // under the compressed flag, so its read must fail before any decompression.
  const std::uint32_t root =
      append_node(image, node_with({entry_for(1, offset, 100), entry_for(2, 0x7FFFFFF0, 100),
                                    entry_for(3, offset, 0xFFFFFFFF, COMPRESSED_FLAG)}));
  image.put_header(header_with(NODE_BLOCK_SIZE, root));
  auto database = open_image(image, directory);
  ASSERT_TRUE(database) << database.error().debug();
  // The failing fetches come first on purpose: the good file read after them shows that they left
  // nothing behind in the database.
  EXPECT_EQ(database->get_file(2).error().message(), END_OF_FILE_MESSAGE);
  EXPECT_EQ(database->get_file(3).error().message(), END_OF_FILE_MESSAGE);
  EXPECT_EQ(database->get_file(1), data);
}

TEST_F(GetFileTest, CheckedReadRefusesAStreamThatFallsShortWhereGetFileReturnsWhatItMade) {
  // The 600 bytes are the size the stream declares. The cut copy keeps the 4 bytes of that
  // declaration and a third of the rest, so it still promises 600 while holding too little to make
  // them.
  const auto plain = patterned_bytes(600);
  const auto compressed = testing::compress_lrs(plain);
  // The same stream cut after a third of its tokens.
  const std::vector<std::uint8_t> cut(compressed.begin(),
                                      compressed.begin() + 4 + (compressed.size() - 4) / 3);
  const auto size = [](const auto& bytes) { return static_cast<std::uint32_t>(bytes.size()); };
  const std::uint32_t plain_offset = append_file(image, plain);
  const std::uint32_t compressed_offset = append_file(image, compressed);
  const std::uint32_t cut_offset = append_file(image, cut);
  const std::uint32_t root =
      append_node(image, node_with({
                             entry_for(1, plain_offset, size(plain)),
                             entry_for(2, compressed_offset, size(compressed), COMPRESSED_FLAG),
                             entry_for(3, cut_offset, size(cut), COMPRESSED_FLAG),
                             entry_for(4, 0x7FFFFFF0, 100, COMPRESSED_FLAG),
                         }));
  image.put_header(header_with(NODE_BLOCK_SIZE, root));
  auto database = open_image(image, directory);
  ASSERT_TRUE(database) << database.error().debug();

  EXPECT_EQ(database->get_file_checked(1), plain);
  EXPECT_EQ(database->get_file_checked(2), plain);
  // Without the check a short stream is not an error: the bytes it made are returned. Their count
  // is reused below as the size the checked read must report.
  const auto short_output = database->get_file(3);
  ASSERT_TRUE(short_output);
  // Guards the case itself: if the cut stream still made all 600 bytes, there would be no
  // shortfall to refuse.
  ASSERT_LT(short_output->size(), plain.size());
  EXPECT_EQ(database->get_file_checked(3),
            std::unexpected(DatError(DatError::DecompressionFailed{3, 600, short_output->size()})));
  // An error from reading the stored bytes comes through as it is, not as a failed decompression.
  EXPECT_EQ(database->get_file_checked(4).error().message(), END_OF_FILE_MESSAGE);
  EXPECT_EQ(database->get_file_checked(5), std::unexpected(DatError(DatError::NotFound{5})));
}

TEST_F(GetFileTest, MovedArchiveAndConcurrentReadersSeeTheSameFiles) {
  std::vector<std::vector<std::uint8_t>> contents;
  DirectoryNode node;
  for (std::uint32_t id = 0; id < 20; ++id) {
    // Lengths run from 50 to 297 bytes and differ for each id, so one file's bytes returned for
    // another cannot pass.
    contents.push_back(patterned_bytes(50 + id * 13, static_cast<std::uint8_t>(id)));
    node.entry_slots[id] = entry_for(id, append_file(image, contents.back()),
                                     static_cast<std::uint32_t>(contents.back().size()));
  }
  node.entry_count = 20;
  image.put_header(header_with(NODE_BLOCK_SIZE, append_node(image, node)));
  auto opened = open_image(image, directory);
  ASSERT_TRUE(opened) << opened.error().debug();
  // Moved before use, so the readers work on a database whose file and index came from another
  // object; const limits them to the calls meant for sharing.
  const DatDatabase database = std::move(*opened);

  std::atomic<int> mismatches = 0;
  std::vector<std::jthread> readers;
  for (int reader = 0; reader < 4; ++reader) {
    readers.emplace_back([&] {
      for (int round = 0; round < 200; ++round) {
        const auto id = static_cast<std::uint32_t>(round % 20);
        // Compares the whole result, so a failed read counts as a mismatch too. Each reader
        // fetches each of the 20 ids 10 times.
        if (database.get_file(id) != contents[id]) ++mismatches;
      }
    });
  }
  // Destroying a jthread joins it, so the count is final when it is checked.
  readers.clear();
  EXPECT_EQ(mismatches, 0);
}

TEST(OpenTest, MissingPathIsPathError) {
  TemporaryDirectory directory;
  const auto path = directory / "missing.dat";
  auto database = DatDatabase::open(path);
  ASSERT_FALSE(database);
  // The operating system's error code is kept inside the path error, and the message shows it as
  // os error 2.
  EXPECT_EQ(database.error(), DatError(DatError::PathError{path, IoError::from_os_error(ENOENT)}));
  EXPECT_EQ(database.error().message(),
            fmt::format("Failed to open file at {}: No such file or directory (os error 2)",
                        path.string()));
}

// Anything but a regular file is refused at once, a named pipe without a
// writer included (opening it for reading would otherwise wait for one).
TEST(OpenTest, WhatIsNotARegularFileIsRefusedWithoutBlocking) {
  TemporaryDirectory directory;
  const auto pipe = directory / "pipe.dat";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  struct Case {
    std::filesystem::path path;
    IoErrorKind kind;
    std::string_view text;
  };
  // A directory has an error kind of its own; the other two share InvalidInput and differ in their
  // text.
  const Case cases[] = {
      {pipe, IoErrorKind::InvalidInput, "not a regular file (a named pipe)"},
      {directory.path(), IoErrorKind::IsADirectory, "not a regular file (a directory)"},
      {"/dev/null", IoErrorKind::InvalidInput, "not a regular file (a character device)"},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.path.string());
    // Opened on another thread so that a call that blocks can be noticed here instead of hanging
    // the run.
    auto opening =
        std::async(std::launch::async, [&] { return DatDatabase::open(test_case.path); });
    if (opening.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
      // Give the waiting open a writer, so that the test ends.
      ::close(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK));
      // FAIL returns from the test, and the destructor of a future from std::async waits for its
      // task. The blocked open must have been released by now, or the return would hang.
      FAIL() << "opening blocked";
    }
    auto database = opening.get();
    ASSERT_FALSE(database);
    EXPECT_EQ(database.error(),
              DatError(DatError::PathError{test_case.path,
                                           IoError(test_case.kind, std::string(test_case.text))}));
    EXPECT_EQ(database.error().message(), fmt::format("Failed to open file at {}: {}",
                                                      test_case.path.string(), test_case.text));
  }
}

}  // namespace
}  // namespace brackenmoor_dat
