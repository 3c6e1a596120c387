/*
 * Checks the encoders against the decoders, and the builder against what its options ask for. The
 * builder tests go from options through added files to build(), then look at the refusal, at the
 * depth and winners reported, or at the image bytes themselves. The layout test reads links
 * straight from those bytes, with no directory walk.
 */
#include <brackenmoor_dat/testing/archive_builder.hpp>

#include <gtest/gtest.h>

#include <brackenmoor_dat/archive_format.hpp>
#include <brackenmoor_dat/coding.hpp>
#include <brackenmoor_dat/record_reader.hpp>
#include <brackenmoor_dat/testing/encoders.hpp>

namespace brackenmoor_dat::testing {
namespace {

TEST(EncodersTest, NodeEncodingMirrorsDecoding) {
  DirectoryNode node;
  node.branches = {};
  node.branches[0] = 0x11111111;
  // Slots 0 and 61 are the two ends of the branch table, so an encoding that drops an end fails
  // the comparison below.
  node.branches[61] = 0xFFFFFFFF;
  node.entry_count = 3;
  for (std::uint32_t slot = 0; slot < 3; ++slot) {
    node.entry_slots[slot] =
        DatFileEntry{slot, 0x1000 + slot, 2 * slot, 3 * slot, 4 * slot, 5 * slot};
  }
  DirectoryNode with_unused_slot = node;
  with_unused_slot.entry_slots[3].id = 99;  // beyond the count: written, never decoded

  const auto bytes = encode_node(with_unused_slot);
  EXPECT_EQ(bytes[ENTRY_COUNT_OFFSET], 3);
  // The id follows the 4-byte bit_flags in an entry, hence the 4; its low byte comes first.
  EXPECT_EQ(bytes[ENTRY_TABLE_OFFSET + 3 * FILE_ENTRY_SIZE + 4], 99);
  EXPECT_EQ(decode_directory_node(bytes), node);

  const DatFileEntry entry{1, 2, 3, 4, 5, 6};
  const auto entry_bytes = encode_file_entry(entry);
  RecordReader reader(entry_bytes);
  EXPECT_EQ(decode_file_entry(reader), entry);
}

TEST(ArchiveBuilderTest, RefusesShapesItCannotWrite) {
  // Block size 3 cannot hold the 4-byte link; 0 and 62 lie just outside the 1 to 61 entries
  // allowed. build() checks both before planning, so no files are needed.
  for (const BuilderOptions options :
       {BuilderOptions{.block_size = 3}, BuilderOptions{.entries_per_node = 0},
        BuilderOptions{.entries_per_node = 62}}) {
    EXPECT_FALSE(ArchiveBuilder(options).build());
  }
}

TEST(ArchiveBuilderTest, FewerEntriesPerNodeMakeDeeperTrees) {
  struct Case {
    std::size_t files;
    std::size_t per_node;
    std::size_t depth;
  };
  // A leaf holds 61 entries and two levels hold 61 + 62 * 61 = 3843, so 62 and 3844 are the first
  // counts to need another level. With 2 per node, one to five levels hold 2, 8, 26, 80 and 242,
  // so 100 files need five. No files still give a lone, empty root.
  for (const Case& test_case : {Case{0, 61, 1}, Case{61, 61, 1}, Case{62, 61, 2}, Case{3843, 61, 2},
                                Case{3844, 61, 3}, Case{100, 2, 5}}) {
    SCOPED_TRACE(::testing::Message()
                 << test_case.files << " files, " << test_case.per_node << " per node");
    ArchiveBuilder builder({.entries_per_node = test_case.per_node});
    for (std::size_t file = 0; file < test_case.files; ++file) {
      builder.add_file(static_cast<std::uint32_t>(file), {1});
    }
    auto built = builder.build();
    ASSERT_TRUE(built) << built.error();
    EXPECT_EQ(built->depth, test_case.depth);
    // The ids are distinct, so a winner for each shows that splitting the list lost no entry.
    EXPECT_EQ(built->winners.size(), test_case.files);
  }
}

TEST(ArchiveBuilderTest, RepeatedIdKeepsTheEntryTheWalkMeetsLast) {
  // Ids sorted with repeats in the order added; with two entries per node the
  // repeats land in a parent and its children.
  ArchiveBuilder builder({.entries_per_node = 2});
  for (std::uint32_t copy = 0; copy < 5; ++copy)
    builder.add_file(7, {static_cast<std::uint8_t>(copy)});
  // Makes six entries. One separator would leave 5 for two leaves of 2, so the root takes two, and
  // the other four entries spread as 2, 1 and 1.
  builder.add_file(8, {});
  auto built = builder.build();
  ASSERT_TRUE(built) << built.error();
  ASSERT_EQ(built->winners.size(), 2U);
  // Root [2 4] over leaves [0 1], [3], [5]: the walk meets index 3, in a child
  // of the node holding index 4, last.
  EXPECT_EQ(built->winners.at(7), 3U);
}

TEST(ArchiveBuilderTest, ShuffledLayoutIsReproducibleFromItsSeed) {
  const auto build_with = [](std::optional<std::uint64_t> seed) {
    ArchiveBuilder builder({.block_size = 32, .shuffle_seed = seed});
    for (std::uint32_t id = 0; id < 200; ++id)
      builder.add_file(id, std::vector<std::uint8_t>(id, 1));
    return builder.build()->bytes;
  };
  EXPECT_EQ(build_with(5), build_with(5));
  EXPECT_NE(build_with(5), build_with(6));
  // Without a seed InOrder stays sequential; with one it is laid out as Scattered.
  EXPECT_NE(build_with(5), build_with(std::nullopt));
  // Shuffling reorders the same positions and adds no gaps.
  EXPECT_EQ(build_with(5).size(), build_with(std::nullopt).size());
}

// Every link of every chain (the nodes' included) steps as its layout says;
// the shuffled layouts step back somewhere, the others never do.
TEST(ArchiveBuilderTest, LayoutsPlaceTheBlocksOfEveryChainAsTheySay) {
  constexpr std::uint32_t BLOCK_SIZE = 64;
  using Step = bool (*)(std::int64_t from, std::int64_t to);
  struct Case {
    const char* name;
    BlockLayout layout;
    // Whether a link from block number `from` to block number `to` fits.
    Step fits;
    bool steps_back;
  };
  const Case cases[] = {
      {"in order", BlockLayout::InOrder,
       [](std::int64_t from, std::int64_t to) { return to == from + 1; }, false},
      {"neighbourhoods", BlockLayout::Neighbourhoods,
       [](std::int64_t from, std::int64_t to) {
         const auto group = [](std::int64_t block) {
           return block / static_cast<std::int64_t>(NEIGHBOURHOOD_BLOCKS);
         };
         // Neighbours in the list of positions share a group or lie in successive ones: from place
         // 63 a link may reach 127, but not 128.
         return group(to) == group(from) || group(to) == group(from) + 1;
       },
       true},
      {"scattered", BlockLayout::Scattered, [](std::int64_t, std::int64_t) { return true; }, true},
      {"growing gaps", BlockLayout::GrowingGaps,
       [](std::int64_t from, std::int64_t to) {
         const std::int64_t gap = to - from - 1;
         // Passes gaps one below a power of two: 7 gives 8 & 7 = 0, while 5 gives 6 & 5 = 4.
         return gap >= 0 && gap <= 63 && ((gap + 1) & gap) == 0;
       },
       false},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    const bool shuffled = test_case.layout == BlockLayout::Neighbourhoods ||
                          test_case.layout == BlockLayout::Scattered;
    // InOrder with a seed would scatter its blocks, so only the shuffled layouts get one.
    ArchiveBuilder builder(
        {.block_size = BLOCK_SIZE,
         .layout = test_case.layout,
         .shuffle_seed = shuffled ? std::optional<std::uint64_t>(9) : std::nullopt});
    // At 60 payload bytes a block, file 1 (37 bytes) has no link, while file 60 (2220 bytes) fills
    // 37 blocks and has 36.
    for (std::uint32_t id = 1; id <= 60; ++id) {
      builder.add_file(id, std::vector<std::uint8_t>(id * 37, static_cast<std::uint8_t>(id)));
    }
    auto built = builder.build();
    ASSERT_TRUE(built) << built.error();
    // Every block place after the header starts with a link; places left
    // empty hold 0, as do last blocks.
    const auto& bytes = built->bytes;
    bool stepped_back = false;
    std::size_t steps = 0;
    // The first block place after the header.
    constexpr std::uint32_t FIRST = (HEADER_OFFSET + HEADER_SIZE + BLOCK_SIZE - 1) / BLOCK_SIZE;
    // Counts from the first place the builder hands out, so that groups of 64 start where the
    // builder's do.
    const auto place = [](std::uint32_t offset) {
      return static_cast<std::int64_t>(offset / BLOCK_SIZE) - FIRST;
    };
    for (std::uint32_t offset = FIRST * BLOCK_SIZE; offset + BLOCK_SIZE <= bytes.size();
         offset += BLOCK_SIZE) {
      const std::uint32_t link = decode_fixed32(std::span(bytes).subspan(offset).first<4>());
      if (link == 0) continue;
      ++steps;
      EXPECT_TRUE(test_case.fits(place(offset), place(link))) << offset << " -> " << link;
      stepped_back = stepped_back || link < offset;
    }
    // Without this, an image with hardly any links would pass the check in the loop unnoticed.
    EXPECT_GT(steps, 500U);
    EXPECT_EQ(stepped_back, test_case.steps_back);
  }
}

}  // namespace
}  // namespace brackenmoor_dat::testing
