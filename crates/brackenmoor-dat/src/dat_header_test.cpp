/*
 * Checks header decoding from both ends: whole images are opened as archives to see which error or
 * values come out, and encoded bytes are decoded directly. The first way also covers where in the
 * file the header lies.
 */
#include <brackenmoor_dat/dat_header.hpp>

#include <gtest/gtest.h>

#include <brackenmoor_dat/testing/encoders.hpp>

#include "test_support.hpp"

namespace brackenmoor_dat {
namespace {

using testing::ArchiveImage;
using testing::TemporaryDirectory;

TEST(DatHeaderTest, TruncatedFileFailsInTheFieldItEndsIn) {
  struct Case {
    std::size_t length;
    std::string_view field;
    std::string_view text;
  };
  // The header starts at byte 320, so 330 bytes end inside file_size (328 to 331) and 352 end just
  // before root_offset (320 + 8 * 4). Cuts inside version_string give another text than cuts
  // inside a 32-bit field.
  const Case cases[] = {
      {0, "magic", FILL_WHOLE_BUFFER_TEXT},
      {100, "magic", FILL_WHOLE_BUFFER_TEXT},
      {323, "magic", FILL_WHOLE_BUFFER_TEXT},
      {324, "block_size", FILL_WHOLE_BUFFER_TEXT},
      {330, "file_size", FILL_WHOLE_BUFFER_TEXT},
      {352, "root_offset", FILL_WHOLE_BUFFER_TEXT},
      {379, "game_version", FILL_WHOLE_BUFFER_TEXT},
      {380, "version_string", NOT_ENOUGH_BYTES_TEXT},
      {390, "version_string", NOT_ENOUGH_BYTES_TEXT},
      {396, "version_minor", FILL_WHOLE_BUFFER_TEXT},
      {399, "version_minor", FILL_WHOLE_BUFFER_TEXT},
  };
  TemporaryDirectory directory;
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.length);
    ArchiveImage image(400);
    // The full header is written before the cut, so the length alone decides which field fails.
    image.put_header(DatHeader{.magic = 1, .block_size = 2});
    image.resize(test_case.length);
    auto database = test_support::open_image(image, directory);
    ASSERT_FALSE(database);
    ASSERT_NE(database.error().get_if<DatError::BinRead>(), nullptr);
    EXPECT_EQ(database.error().message(),
              fmt::format("Binary read error: {}; While parsing field '{}' in DatHeader",
                          test_case.text, test_case.field));
  }
}

TEST(DatHeaderTest, EveryFieldIsHeldAsReadAndNoneIsValidated) {
  // The extremes are deliberate: a block size of 0, a file size far beyond the 400-byte image, and
  // a version string with inner zeros and a last byte that shows all 16 are kept.
  const DatHeader header{
      .magic = 0,
      .block_size = 0,
      .file_size = 0xFFFFFFFF,
      .dataset = 4,
      .subset = 5,
      .free_head = 6,
      .free_tail = 7,
      .free_count = 8,
      .root_offset = 0,
      .new_lru = 10,
      .old_lru = 11,
      .use_lru = 12,
      .master_map_id = 13,
      .engine_version = 14,
      .game_version = 15,
      .version_string = {' ', 'v', '1', 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '!'},
      .version_minor = 17};
  ArchiveImage image(400);
  image.put_header(header);
  TemporaryDirectory directory;
  auto database = test_support::open_image(image, directory);
  ASSERT_TRUE(database) << database.error().debug();
  EXPECT_EQ(database->header(), header);
  // A root offset of 0 opens as an archive without entries, not as an error.
  EXPECT_TRUE(database->entries().empty());
}

TEST(DatHeaderTest, EncodedHeaderDecodesToItself) {
  DatHeader header;
  // Four different bytes, so a wrong byte order cannot go unnoticed.
  header.magic = 0x11223344;
  header.root_offset = 0xA0B0C0D0;
  header.version_string[15] = 0x7E;
  header.version_minor = 0xFFFFFFFF;
  const auto bytes = testing::encode_header(header);
  EXPECT_EQ(bytes[0], 0x44);  // little-endian
  RecordReader reader(bytes);
  EXPECT_EQ(decode_header(reader), header);
}

}  // namespace
}  // namespace brackenmoor_dat
