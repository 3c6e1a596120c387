// Archives whose block chains are shaped to make reading slow: chains that
// loop at the smallest payload, thousands of entries along one chain of
// one-byte payloads, gaps that outgrow any read window, and chains of blocks
// without payload (block size 4) shared by thousands of files or directory
// branches. Every reader (opening, the single reads and the bulk reader's
// read_files and check_files) reads them in processor time linear in the
// archive and in what it hands out, and gives the same bytes.
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include <brackenmoor_dat/bulk_reader.hpp>
#include <brackenmoor_dat/testing/encoders.hpp>
#include <brackenmoor_dat/testing/prng.hpp>

#include "test_support.hpp"

namespace brackenmoor_dat {
namespace {

using testing::ArchiveImage;
using testing::TemporaryDirectory;
using namespace test_support;

// Processor time for one archive, all its readers together: far more than the
// linear reads take even under sanitizers, far less than the walks that follow
// every link of every file (minutes to hours).
constexpr auto TIME_BOUND = std::chrono::seconds(10);

// One byte of payload per block.
constexpr std::uint32_t SMALLEST_PAYLOAD_BLOCK_SIZE = 5;

// Which readers go through every file of an archive.
struct Readers {
  bool single_reads = true;
  bool read_files = true;
};

// An archive image with its entries, every file in it sound.
struct HostileArchive {
  ArchiveImage image{HEADER_OFFSET + HEADER_SIZE};
  std::vector<DatFileEntry> entries;
  Readers readers;
};

// Appends `count` blocks of `block_size`, each linking to the next and the
// last to `last_link`, the payload of block i all bytes i; returns their offsets.
std::vector<std::uint32_t> append_linked_blocks(ArchiveImage& image, std::size_t count,
                                                std::uint32_t block_size, std::uint32_t last_link) {
  std::vector<std::uint32_t> blocks;
  const std::uint32_t first = image.allocate(count * block_size);
  for (std::size_t index = 0; index < count; ++index) {
    const auto block = static_cast<std::uint32_t>(first + index * block_size);
    blocks.push_back(block);
    image.put_u32(block, index + 1 < count ? block + block_size : last_link);
    image.put_bytes(
        block + BLOCK_LINK_SIZE,
        std::vector<std::uint8_t>(block_size - BLOCK_LINK_SIZE, static_cast<std::uint8_t>(index)));
  }
  return blocks;
}

// 3,843 entries of 256 KiB whose chains run into one block that links to
// itself, starting along a tail of 64 blocks, in a file of about 380 KB.
HostileArchive loops_through_one_self_linked_block() {
  constexpr std::size_t TAIL = 64;
  constexpr std::uint32_t SIZE = 256 << 10;
  HostileArchive archive;
  const std::uint32_t loop = archive.image.allocate(SMALLEST_PAYLOAD_BLOCK_SIZE);
  archive.image.put_u32(loop, loop);
  archive.image.put_bytes(loop + BLOCK_LINK_SIZE, std::vector<std::uint8_t>{0xAA});
  const auto tail = append_linked_blocks(archive.image, TAIL, SMALLEST_PAYLOAD_BLOCK_SIZE, loop);
  for (std::uint32_t id = 1; id <= MOST_TWO_LEVEL_ENTRIES; ++id) {
    archive.entries.push_back(entry_for(id, tail[id % TAIL], SIZE));
  }
  // No file may be longer than the archive.
  archive.image.allocate(SIZE);
  return archive;
}

// 3,843 entries of 200,000 bytes along one sound chain of 400,000 one-byte
// blocks, each starting a little further along: checking them block by block
// walks the chain 3,843 times over.
HostileArchive entries_along_one_chain() {
  constexpr std::size_t BLOCKS = 400'000;
  constexpr std::uint32_t SIZE = 200'000;
  HostileArchive archive;
  const auto chain = append_linked_blocks(archive.image, BLOCKS, SMALLEST_PAYLOAD_BLOCK_SIZE, 0);
  for (std::uint32_t id = 1; id <= MOST_TWO_LEVEL_ENTRIES; ++id) {
    archive.entries.push_back(entry_for(id, chain[id * 47], SIZE));
  }
  // Reading them out hands out 770 MB, a block a byte.
  archive.readers = {.single_reads = false, .read_files = false};
  return archive;
}

// 3,843 entries of 3 MB along one sound chain of 100,000 blocks of 64 bytes
// scattered across the file (so that the bulk reader learns every link first
// and walks in memory), each starting a little further along.
HostileArchive entries_along_one_scattered_chain() {
  constexpr std::uint32_t BLOCK_SIZE = 64;
  constexpr std::size_t BLOCKS = 100'000;
  constexpr std::uint32_t SIZE = 50'000 * (BLOCK_SIZE - BLOCK_LINK_SIZE);
  HostileArchive archive;
  const std::uint32_t first = archive.image.allocate(BLOCKS * BLOCK_SIZE, BLOCK_SIZE);
  std::vector<std::uint32_t> chain(BLOCKS);
  for (std::size_t index = 0; index < BLOCKS; ++index) {
    chain[index] = static_cast<std::uint32_t>(first + index * BLOCK_SIZE);
  }
  testing::Prng prng(64);
  for (std::size_t index = BLOCKS; index > 1; --index) {
    std::swap(chain[index - 1], chain[prng.below(index)]);
  }
  archive.image.put_chain(chain, patterned_bytes(BLOCKS * (BLOCK_SIZE - BLOCK_LINK_SIZE)),
                          BLOCK_SIZE);
  for (std::uint32_t id = 1; id <= MOST_TWO_LEVEL_ENTRIES; ++id) {
    archive.entries.push_back(entry_for(id, chain[id * 13], SIZE));
  }
  // Reading them out hands out 11 GB.
  archive.readers = {.single_reads = false, .read_files = false};
  return archive;
}

// 3,843 entries sharing one sound chain of 24 blocks of 1,024 bytes whose
// gaps double from 20 KiB up to 1.5 MiB: a read window that doubles its fill
// for reads that fall within its reach reads a mebibyte for each block.
HostileArchive growing_gaps() {
  constexpr std::uint32_t BLOCK_SIZE = 1024;
  constexpr std::size_t BLOCKS = 24;
  constexpr std::uint64_t FIRST_GAP = 20 << 10;
  constexpr std::uint64_t LAST_GAP = 1536 << 10;
  HostileArchive archive;
  std::vector<std::uint32_t> blocks;
  std::uint64_t gap = FIRST_GAP;
  for (std::size_t index = 0; index < BLOCKS; ++index) {
    if (index > 0) {
      archive.image.allocate(gap);
      gap = std::min(2 * gap, LAST_GAP);
    }
    blocks.push_back(archive.image.allocate(BLOCK_SIZE));
  }
  const auto data = patterned_bytes(BLOCKS * (BLOCK_SIZE - BLOCK_LINK_SIZE));
  archive.image.put_chain(blocks, data, BLOCK_SIZE);
  for (std::uint32_t id = 1; id <= MOST_TWO_LEVEL_ENTRIES; ++id) {
    archive.entries.push_back(
        entry_for(id, blocks.front(), static_cast<std::uint32_t>(data.size())));
  }
  return archive;
}

TEST(HostileChainTest, EveryReaderTakesLinearTime) {
  struct Case {
    const char* name;
    std::function<HostileArchive()> build;
    std::uint32_t block_size;
  };
  const Case cases[] = {
      {"chains looping through one self-linked block", loops_through_one_self_linked_block,
       SMALLEST_PAYLOAD_BLOCK_SIZE},
      {"entries along one chain of one-byte blocks", entries_along_one_chain,
       SMALLEST_PAYLOAD_BLOCK_SIZE},
      {"one chain with growing gaps, shared", growing_gaps, 1024},
      {"entries along one scattered chain of 64-byte blocks", entries_along_one_scattered_chain,
       64},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    HostileArchive archive = test_case.build();
    archive.image.put_header(header_with(
        test_case.block_size, append_two_level_directory(archive.image, archive.entries)));
    TemporaryDirectory directory;
    auto database = open_image(archive.image, directory);
    ASSERT_TRUE(database) << database.error().debug();
    std::vector<std::uint32_t> ids;
    for (const DatFileEntry& entry : archive.entries) ids.push_back(entry.id);
    // Files whose bytes are compared with those of a walk that follows every link.
    const std::uint32_t sampled[] = {ids.front(), ids[ids.size() / 2], ids.back()};
    const auto expected = [&](std::uint32_t id) {
      const DatFileEntry& entry = archive.entries[id - 1];
      return walked_link_by_link(archive.image.bytes(), test_case.block_size, entry.offset,
                                 entry.size);
    };

    const auto elapsed = processor_time_of([&] {
      BulkReader(*database).check_files(ids, [&](std::uint32_t id, FileCheck check) {
        const std::uint32_t size = archive.entries[id - 1].size;
        EXPECT_EQ(check, FileCheck(FileSizes{size, size})) << id;
        return true;
      });
      if (archive.readers.read_files) {
        BulkReader(*database).read_files(
            ids, BulkContents::Decoded, [&](std::uint32_t id, FileContents contents) {
              EXPECT_TRUE(contents && contents->size() == archive.entries[id - 1].size) << id;
              if (std::ranges::count(sampled, id) != 0) {
                EXPECT_EQ(contents, expected(id)) << id;
              }
              return true;
            });
      }
      if (archive.readers.single_reads) {
        for (const std::uint32_t id : ids) {
          auto contents = database->get_file(id);
          EXPECT_TRUE(contents && contents->size() == archive.entries[id - 1].size) << id;
          if (std::ranges::count(sampled, id) != 0) {
            EXPECT_EQ(contents, expected(id)) << id;
          }
        }
      }
    });
    EXPECT_LT(elapsed, TIME_BOUND);
  }
}

// Blocks without payload, entries entering one loop of 100 blocks at
// different blocks: whichever files an open archive read before, each file's
// Corruption names the same block.
TEST(HostileChainTest, LoopMessageDoesNotDependOnWhatWasReadBefore) {
  constexpr std::uint32_t BLOCK_SIZE = BLOCK_LINK_SIZE;
  constexpr std::size_t LOOP = 100;
  ArchiveImage image(HEADER_OFFSET + HEADER_SIZE);
  const std::uint32_t first = image.allocate(LOOP * BLOCK_SIZE);
  std::vector<DatFileEntry> entries;
  for (std::size_t index = 0; index < LOOP; ++index) {
    // The loop runs through its blocks in a scrambled order.
    const auto block = [&](std::size_t position) {
      return static_cast<std::uint32_t>(first + (position * 37 % LOOP) * BLOCK_SIZE);
    };
    image.put_u32(block(index), block((index + 1) % LOOP));
    entries.push_back(entry_for(static_cast<std::uint32_t>(index + 1), block(index), 10));
  }
  image.put_header(header_with(BLOCK_SIZE, append_two_level_directory(image, entries)));
  TemporaryDirectory directory;
  // The messages of every file, read in `ids` order by a fresh open.
  const auto messages_reading = [&](std::vector<std::uint32_t> ids) {
    auto database = open_image(image, directory);
    EXPECT_TRUE(database) << database.error().debug();
    std::map<std::uint32_t, std::string> messages;
    for (const std::uint32_t id : ids) {
      auto contents = database->get_file(id);
      EXPECT_FALSE(contents) << id;
      if (!contents) messages[id] = contents.error().message();
    }
    return messages;
  };
  std::vector<std::uint32_t> ids;
  for (const DatFileEntry& entry : entries) ids.push_back(entry.id);
  const auto forward = messages_reading(ids);
  std::ranges::reverse(ids);
  EXPECT_EQ(messages_reading(ids), forward);
  EXPECT_EQ(forward.at(1), fmt::format("Corruption detected: block chain starting at offset {} "
                                       "loops back before its last block, through the block at "
                                       "offset {} (the lowest of its loop; block size 4)",
                                       entries.front().offset, first));
}

// No payload: a chain gives nothing until its last block.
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
