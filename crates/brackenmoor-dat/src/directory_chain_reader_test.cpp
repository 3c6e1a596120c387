#include "directory_chain_reader.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <brackenmoor_dat/testing/prng.hpp>

#include "chain_ends.hpp"
#include "test_support.hpp"

namespace brackenmoor_dat {
namespace {

using testing::ArchiveImage;
using testing::Prng;
using testing::TemporaryDirectory;

// An image of random bytes whose blocks mostly link on to the next block or
// to a random one, and some to nothing (0), to themselves, to a block already
// passed or past the end of the file.
ArchiveImage random_chains(std::uint32_t block_size, std::size_t length, Prng& prng) {
  ArchiveImage image(length);
  std::vector<std::uint8_t> noise(length);
  for (auto& byte : noise) byte = static_cast<std::uint8_t>(prng.next());
  image.put_bytes(0, noise);
  const std::uint32_t step = std::max(block_size, BLOCK_LINK_SIZE);
  const std::uint32_t first = HEADER_OFFSET + HEADER_SIZE;
  for (std::uint64_t block = first; block + BLOCK_LINK_SIZE <= length; block += step) {
    const auto offset = static_cast<std::uint32_t>(block);
    std::uint32_t link = offset + step;
    switch (prng.below(24)) {
      case 0: link = 0; break;
      case 1: link = offset; break;
      case 2: link = offset > first + step ? offset - step : 0; break;
      case 3: link = static_cast<std::uint32_t>(length - prng.below(8)); break;
      case 4: link = 0x7FFFFFF0; break;
      case 5:
      case 6:
        link = first + step * static_cast<std::uint32_t>(prng.below((length - first) / step));
        break;
      default: break;
    }
    image.put_u32(offset, link);
  }
  return image;
}

// The reader gives what read_file_data gives, bytes or error, for chains of
// every shape at block sizes on either side of its switch from reads of whole
// blocks to the window, from many starting offsets, the end of the file included.
TEST(DirectoryChainReaderTest, GivesWhatReadFileDataGives) {
  TemporaryDirectory directory;
  Prng prng(11);
  for (const std::uint32_t block_size :
       {0U, 3U, 4U, 5U, 6U, 9U, 64U, 431U, 432U, 433U, 434U, 1024U, 1720U, 1721U, 4096U}) {
    SCOPED_TRACE(block_size);
    // Long enough for whole chains of one-byte payloads, and then some.
    const std::size_t length = 12 * 1024 + prng.below(4096);
    ArchiveImage image = random_chains(block_size, length, prng);
    image.put_header(test_support::header_with(block_size, 0));
    auto database = test_support::open_image(image, directory);
    ASSERT_TRUE(database) << database.error().debug();
    auto file = ReadOnlyFile::open(directory / "archive.dat");
    ASSERT_TRUE(file);
    const auto chain_ends = block_size == BLOCK_LINK_SIZE ? std::make_unique<ChainEnds>() : nullptr;
    DirectoryChainReader reader(*file, ChainLayout{block_size, length, chain_ends.get()});

    std::vector<std::uint32_t> offsets = {0,
                                          1,
                                          static_cast<std::uint32_t>(length - NODE_SIZE),
                                          static_cast<std::uint32_t>(length - 4),
                                          static_cast<std::uint32_t>(length),
                                          0xFFFFFFFF};
    for (int draw = 0; draw < 150; ++draw) {
      offsets.push_back(static_cast<std::uint32_t>(prng.below(length)));
    }
    const std::uint32_t step = std::max(block_size, BLOCK_LINK_SIZE);
    for (std::uint32_t block = HEADER_OFFSET + HEADER_SIZE; block < length && offsets.size() < 300;
         block += step) {
      offsets.push_back(block);
    }
    for (const std::uint32_t offset : offsets) {
      SCOPED_TRACE(offset);
      std::array<std::uint8_t, NODE_SIZE> bytes{};
      const auto read = reader.read_node(offset, bytes);
      const auto expected = database->read_file_data(offset, NODE_SIZE);
      ASSERT_EQ(read.has_value(), expected.has_value())
          << (read ? expected.error().debug() : read.error().debug());
      if (read) {
        ASSERT_EQ(std::vector(bytes.begin(), bytes.end()), *expected);
      } else {
        ASSERT_EQ(read.error(), expected.error());
      }
    }
  }
}

}  // namespace
}  // namespace brackenmoor_dat
