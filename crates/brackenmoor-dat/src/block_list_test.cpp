// Block lists: list_blocks finds where read_file_data's bytes lie, with its
// errors, and read_blocks gives any part of them.
#include <algorithm>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include <brackenmoor_dat/testing/archive_builder.hpp>
#include <brackenmoor_dat/testing/prng.hpp>

#include "test_support.hpp"

namespace brackenmoor_dat {
namespace {

using testing::ArchiveBuilder;
using testing::ArchiveImage;
using testing::Prng;
using testing::TemporaryDirectory;
using namespace test_support;

// Bytes [position, position + length) of the chain through `blocks`, by read_blocks.
std::expected<std::vector<std::uint8_t>, DatError> slice(const DatDatabase& database,
                                                         const BlockList& blocks,
                                                         std::uint32_t position,
                                                         std::size_t length) {
  std::vector<std::uint8_t> bytes(length);
  auto read = database.read_blocks(blocks, position, bytes);
  if (!read) return std::unexpected(read.error());
  bytes.resize(*read);
  return bytes;
}

// What read_file_data's `whole` holds from `position`, at most `length` bytes.
std::vector<std::uint8_t> expected_slice(const std::vector<std::uint8_t>& whole,
                                         std::uint64_t position, std::size_t length) {
  if (position >= whole.size()) return {};
  const auto start = whole.begin() + static_cast<std::ptrdiff_t>(position);
  return {start, start + static_cast<std::ptrdiff_t>(std::min(length, whole.size() - position))};
}

// Checks list_blocks and read_blocks against read_file_data for the chain at
// `offset` of `size` bytes: the same error, or the same bytes whole and in
// slices drawn from `prng` (block edges, the last byte, past the end).
void expect_same_as_read_file_data(const DatDatabase& database, std::uint32_t offset,
                                   std::uint32_t size, Prng& prng) {
  SCOPED_TRACE(::testing::Message() << "chain at " << offset << ", " << size << " bytes");
  const auto data = database.read_file_data(offset, size);
  const auto blocks = database.list_blocks(offset, size);
  if (!data) {
    ASSERT_FALSE(blocks) << "listed where read_file_data fails with " << data.error().debug();
    EXPECT_EQ(blocks.error(), data.error());
    return;
  }
  ASSERT_TRUE(blocks) << blocks.error().debug();
  EXPECT_EQ(blocks->size, size);
  EXPECT_EQ(slice(database, *blocks, 0, size + 1), *data);
  const std::uint32_t payload = blocks->payload;
  const std::uint64_t edges[] = {0,    1,          payload, payload + 1ULL, 2ULL * payload - 1,
                                 size, size - 1ULL};
  for (int draw = 0; draw < 24; ++draw) {
    const std::uint64_t position = draw < 7 ? edges[draw] : prng.below(std::uint64_t{size} + 2);
    const std::uint64_t most_length = std::min<std::uint64_t>(3ULL * payload, size) + 3;
    const auto length = static_cast<std::size_t>(prng.below(most_length) + 1);
    if (position > UINT32_MAX) continue;
    EXPECT_EQ(slice(database, *blocks, static_cast<std::uint32_t>(position), length),
              expected_slice(*data, position, length))
        << "from " << position << ", " << length << " bytes";
  }
}

// Archives of random chains: every block's link is the next block, another
// block, 0, a point past the end of the file or the block itself, so that
// chains run through neighbours, end, end early, run past the end and loop;
// offsets and sizes are drawn as well, on every kind of block size.
TEST(BlockListTest, SameBytesAndErrorsAsReadFileDataOnRandomChains) {
  TemporaryDirectory directory;
  for (const std::uint32_t block_size : {0U, 3U, 4U, 5U, 6U, 8U, 13U, 16U, 64U, 1024U}) {
    SCOPED_TRACE(::testing::Message() << "block size " << block_size);
    Prng prng(block_size + 1);
    const std::uint32_t stride = std::max(block_size, 8U);
    constexpr std::uint32_t BLOCKS = 60;
    ArchiveImage image(HEADER_OFFSET + HEADER_SIZE);
    std::vector<std::uint32_t> blocks;
    for (std::uint32_t index = 0; index < BLOCKS; ++index) {
      blocks.push_back(image.allocate(stride));
    }
    image.put_bytes(blocks.front() + 4, patterned_bytes(BLOCKS * stride - 4));
    for (std::uint32_t index = 0; index < BLOCKS; ++index) {
      const std::uint32_t block = blocks[index];
      const std::uint64_t choice = prng.below(20);
      std::uint32_t link = blocks[prng.below(BLOCKS)];
      if (choice >= 10) link = blocks[(index + 1) % BLOCKS];
      if (choice < 3) link = 0;
      if (choice == 3) link = 0x7FFFFFF0;
      if (choice == 4) link = block;
      image.put_u32(block, link);
    }
    image.put_header(header_with(block_size, 0));
    auto database = open_image(image, directory);
    ASSERT_TRUE(database) << database.error().debug();
    const auto file_length = static_cast<std::uint32_t>(image.size());
    for (int query = 0; query < 80; ++query) {
      const std::uint32_t offset = query % 10 == 9
                                       ? static_cast<std::uint32_t>(prng.below(file_length))
                                       : blocks[prng.below(BLOCKS)];
      const std::uint32_t size =
          query % 16 == 15 ? file_length + 1 : static_cast<std::uint32_t>(prng.below(file_length));
      expect_same_as_read_file_data(*database, offset, size, prng);
    }
    expect_same_as_read_file_data(*database, blocks.front(), 0, prng);
  }
}

// Sound archives, blocks in order (so that a read spans many blocks) and
// scattered: every file's bytes from its list.
TEST(BlockListTest, EveryFileOfBuiltArchivesReadsBack) {
  TemporaryDirectory directory;
  for (const std::uint32_t block_size : {4U, 9U, 64U, 1024U}) {
    for (const bool scattered : {false, true}) {
      SCOPED_TRACE(::testing::Message()
                   << "block size " << block_size << ", scattered " << scattered);
      ArchiveBuilder builder(
          {.block_size = block_size,
           .shuffle_seed = scattered ? std::optional<std::uint64_t>(block_size) : std::nullopt});
      for (std::uint32_t id = 1; id <= 12; ++id) {
        builder.add_file(id, patterned_bytes(id * id * 97, static_cast<std::uint8_t>(id)));
      }
      ASSERT_TRUE(builder.write_to(directory / "built.dat"));
      auto database = DatDatabase::open(directory / "built.dat");
      ASSERT_TRUE(database) << database.error().debug();
      Prng prng(block_size);
      for (const auto& [id, entry] : database->entries()) {
        expect_same_as_read_file_data(*database, entry.offset, entry.size, prng);
      }
    }
  }
}

// A chain that loops, A -> B -> C -> B, read through lists that name its
// loop once instead of every round.
TEST(BlockListTest, LoopingListsRepeatTheirLastBlocks) {
  constexpr std::uint32_t block_size = 12;  // 8-byte payloads
  ArchiveImage image(HEADER_OFFSET + HEADER_SIZE);
  const std::uint32_t a = image.allocate(block_size);
  const std::uint32_t b = image.allocate(block_size);
  const std::uint32_t c = image.allocate(block_size);
  image.put_bytes(a + 4, patterned_bytes(3 * block_size - 4));
  image.put_u32(a, b);
  image.put_u32(b, c);
  image.put_u32(c, b);
  image.put_header(header_with(block_size, 0));
  TemporaryDirectory directory;
  auto database = open_image(image, directory);
  ASSERT_TRUE(database) << database.error().debug();
  constexpr std::uint32_t size = 61;
  const auto data = database->read_file_data(a, size);
  ASSERT_TRUE(data) << data.error().debug();
  const BlockList lists[] = {
      {.size = size, .payload = 8, .data_offsets = {a + 4, b + 4, c + 4}, .looping_blocks = 2},
      {.size = size,
       .payload = 8,
       .data_offsets = {a + 4, b + 4, c + 4, b + 4},
       .looping_blocks = 2},
  };
  for (const BlockList& blocks : lists) {
    SCOPED_TRACE(::testing::Message() << blocks.data_offsets.size() << " blocks listed");
    EXPECT_EQ(slice(*database, blocks, 0, size), *data);
    for (std::uint32_t position = 0; position <= size; position += 3) {
      EXPECT_EQ(slice(*database, blocks, position, 11), expected_slice(*data, position, 11))
          << "from " << position;
    }
  }
}

TEST(BlockListTest, ListsNoWalkCanMakeAreRefused) {
  ArchiveImage image(HEADER_OFFSET + HEADER_SIZE);
  image.put_header(header_with(16, 0));
  TemporaryDirectory directory;
  auto database = open_image(image, directory);
  ASSERT_TRUE(database) << database.error().debug();
  const BlockList lists[] = {
      {.size = 5, .payload = 12, .data_offsets = {}, .looping_blocks = 0},
      {.size = 50, .payload = 12, .data_offsets = {404}, .looping_blocks = 2},
      {.size = 50, .payload = 0, .data_offsets = {404}, .looping_blocks = 1},
  };
  for (const BlockList& blocks : lists) {
    std::vector<std::uint8_t> bytes(8);
    const auto read = database->read_blocks(blocks, 0, bytes);
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().get_if<DatError::Other>(), nullptr) << read.error().debug();
  }
}

// The many-buffer read_exact_at fills buffers in order across more of them
// than one system call takes, and fails at the end of the file.
TEST(ReadOnlyFileTest, ReadIntoManyBuffersFillsThemInOrder) {
  TemporaryDirectory directory;
  const auto contents = patterned_bytes(5000);
  ASSERT_TRUE(testing::write_file(directory / "file", contents));
  auto file = ReadOnlyFile::open(directory / "file");
  ASSERT_TRUE(file);
  std::vector<std::uint8_t> bytes(4000);
  std::vector<std::span<std::uint8_t>> spans;
  for (std::size_t start = 0; start < bytes.size(); start += 3) {
    spans.push_back(
        std::span(bytes).subspan(start, std::min<std::size_t>(3, bytes.size() - start)));
    spans.push_back({});
  }
  ASSERT_TRUE(file->read_exact_at(1000, spans));
  EXPECT_TRUE(std::ranges::equal(bytes, std::span(contents).subspan(1000)));
  EXPECT_EQ(file->read_exact_at(1001, spans), std::unexpected(IoError::fill_whole_buffer()));
}

}  // namespace
}  // namespace brackenmoor_dat
