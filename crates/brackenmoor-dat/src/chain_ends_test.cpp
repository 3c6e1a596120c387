// Archives whose blocks carry no payload (block size 4) and whose chains are
// shared by thousands of files or directory branches: every read must stay
// linear in the archive's size, whatever the reads share.
#include "chain_ends.hpp"

#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include <brackenmoor_dat/testing/encoders.hpp>

#include "test_support.hpp"

namespace brackenmoor_dat {
namespace {

using testing::ArchiveImage;
using testing::TemporaryDirectory;
using namespace test_support;

// Processor time (of the whole process, so that a busy machine does not
// count): far more than the linear reads take, even under sanitizers; far
// less than walking the shared chain once per file or branch, which takes
// minutes to hours.
constexpr auto TIME_BOUND = std::chrono::seconds(30);

constexpr std::uint32_t EMPTY_PAYLOAD_BLOCK_SIZE = 4;

using FileRead = std::expected<std::vector<std::uint8_t>, DatError>;
constexpr std::uint32_t OFFSET_PAST_END = 0x7FFFFFF0;

// A long chain of link-only blocks in an image, ending in a last block.
struct LongChain {
  std::vector<std::uint32_t> blocks;

  // The block `position` links along, spreading positions over the chain.
  std::uint32_t block_at(std::size_t position) const {
    return blocks[position * 7919 % blocks.size()];
  }
};

// Appends `links` link-only blocks and then a last block that holds `data`
// and links to `last_link` (0: the chain ends there).
LongChain append_long_chain(ArchiveImage& image, std::size_t links,
                            std::span<const std::uint8_t> data, std::uint32_t last_link = 0) {
  LongChain chain;
  const std::uint32_t first = image.allocate(EMPTY_PAYLOAD_BLOCK_SIZE * links);
  for (std::size_t link = 0; link < links; ++link) {
    chain.blocks.push_back(first + static_cast<std::uint32_t>(EMPTY_PAYLOAD_BLOCK_SIZE * link));
  }
  chain.blocks.push_back(image.allocate(EMPTY_PAYLOAD_BLOCK_SIZE + data.size()));
  image.put_chain(chain.blocks, data, EMPTY_PAYLOAD_BLOCK_SIZE, last_link);
  return chain;
}

TEST(SharedEmptyPayloadChainTest, ThousandsOfFilesOnOneChainReadInLinearTime) {
  const auto data = patterned_bytes(40);
  constexpr std::size_t LINKS = 250'000;  // a 1 MiB archive
  struct Case {
    const char* name;
    std::uint32_t last_link;
    bool looping;  // the last block links back to the chain's head
    bool spread;   // entries start all along the chain, not all at its head
    std::function<void(const FileRead&)> expect;
  };
  const auto expect_data = [&](const FileRead& read) {
    ASSERT_TRUE(read) << read.error().debug();
    EXPECT_EQ(*read, data);
  };
  const auto expect_end_of_file = [](const FileRead& read) {
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), DatError(IoError::fill_whole_buffer()));
  };
  const auto expect_loop = [](const FileRead& read) {
    ASSERT_FALSE(read);
    ASSERT_NE(read.error().get_if<DatError::Corruption>(), nullptr) << read.error().debug();
    EXPECT_NE(read.error().message().find("loops back"), std::string::npos);
  };
  const Case cases[] = {
      {"every entry at the chain's head", 0, false, false, expect_data},
      {"entries all along the chain", 0, false, true, expect_data},
      {"chain running past the end of the file", OFFSET_PAST_END, false, true, expect_end_of_file},
      {"chain looping back to its head", 0, true, true, expect_loop},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    ArchiveImage image(HEADER_OFFSET + HEADER_SIZE);
    const LongChain chain = append_long_chain(image, LINKS, data, test_case.last_link);
    if (test_case.looping) image.put_u32(chain.blocks.back(), chain.blocks.front());

    // 3,843 files on one chain.
    std::vector<DatFileEntry> entries;
    for (std::uint32_t id = 1; id <= MOST_TWO_LEVEL_ENTRIES; ++id) {
      const std::uint32_t offset = test_case.spread ? chain.block_at(id) : chain.blocks.front();
      entries.push_back(entry_for(id, offset, static_cast<std::uint32_t>(data.size())));
    }
    const std::uint32_t next_id = MOST_TWO_LEVEL_ENTRIES + 1;
    image.put_header(
        header_with(EMPTY_PAYLOAD_BLOCK_SIZE, append_two_level_directory(image, entries)));
    TemporaryDirectory directory;

    const auto elapsed = processor_time_of([&] {
      auto database = open_image(image, directory);
      ASSERT_TRUE(database) << database.error().debug();
      ASSERT_EQ(database->entries().size(), next_id - 1);
      // Two readers at once share what the archive learns of its chains.
      std::vector<std::jthread> readers;
      for (std::uint32_t reader = 0; reader < 2; ++reader) {
        readers.emplace_back([&, reader] {
          for (std::uint32_t id = 1 + reader; id < next_id; id += 2) {
            test_case.expect(database->get_file(id));
          }
        });
      }
    });
    EXPECT_LT(elapsed, TIME_BOUND);
  }
}

TEST(SharedEmptyPayloadChainTest, DirectoryBranchesSharingOneChainOpenInLinearTime) {
  // The root's 62 branches all lead to one node whose 62 branches lead into a
  // chain of 900,000 links ending in a leaf: 3,844 walks of one chain.
  constexpr std::size_t LINKS = 900'000;
  ArchiveImage image(HEADER_OFFSET + HEADER_SIZE);
  DirectoryNode leaf;
  leaf.entry_count = 3;
  for (std::uint32_t slot = 0; slot < 3; ++slot) leaf.entry_slots[slot] = entry_for(500 + slot);
  const LongChain chain = append_long_chain(image, LINKS, testing::encode_node(leaf));

  DirectoryNode middle;
  middle.entry_count = ENTRY_SLOT_COUNT;
  for (std::uint32_t slot = 0; slot < ENTRY_SLOT_COUNT; ++slot) {
    middle.entry_slots[slot] = entry_for(100 + slot);
  }
  for (std::uint32_t slot = 0; slot < BRANCH_SLOT_COUNT; ++slot) {
    middle.branches[slot] = chain.block_at(slot);
  }
  const std::uint32_t middle_offset = append_single_block_node(image, middle);
  DirectoryNode root;
  root.entry_count = ENTRY_SLOT_COUNT;
  for (std::uint32_t slot = 0; slot < ENTRY_SLOT_COUNT; ++slot) {
    root.entry_slots[slot] = entry_for(200 + slot);
  }
  root.branches.fill(middle_offset);
  image.put_header(header_with(EMPTY_PAYLOAD_BLOCK_SIZE, append_single_block_node(image, root)));
  TemporaryDirectory directory;

  const auto elapsed = processor_time_of([&] {
    auto database = open_image(image, directory);
    ASSERT_TRUE(database) << database.error().debug();
    EXPECT_EQ(database->entries().size(), 2 * ENTRY_SLOT_COUNT + 3);
  });
  EXPECT_LT(elapsed, TIME_BOUND);
}

}  // namespace
}  // namespace brackenmoor_dat
