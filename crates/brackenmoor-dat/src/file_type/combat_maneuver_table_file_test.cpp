/*
 * Reads the table from archives written to a temporary directory and checks success, a missing
 * file and a file cut short. read_from_archive builds and opens the archive, so the tests differ
 * just in the bytes they pass.
 */
#include <brackenmoor_dat/file_type/combat_maneuver_table_file.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <brackenmoor_dat/testing/archive_builder.hpp>
#include <brackenmoor_dat/testing/encoders.hpp>
#include <brackenmoor_dat/testing/temporary_directory.hpp>

namespace brackenmoor_dat::file_type {
namespace {

using Step = CombatManeuverTableFailure::Step;

const CombatManeuverTable TABLE{.id = COMBAT_MANEUVER_TABLE_ID,
                                .combat_maneuvers = {{0x80000040, 1, 4, 0, 0x1000005E}}};

// What read_combat_maneuver_table gives on an archive holding, besides one other
// file, `table_bytes` as the table's file unless nothing.
std::expected<CombatManeuverTable, CombatManeuverTableFailure> read_from_archive(
    std::optional<std::vector<std::uint8_t>> table_bytes) {
  testing::ArchiveBuilder builder;
  // With another file present, a missing table fails for want of its id and not because the
  // archive is empty.
  builder.add_file(0x01000001, {1, 2, 3});
  // Stored compressed, so the fetch has to decompress before decoding; fetched_size counts the
  // decompressed bytes.
  if (table_bytes)
    builder.add_file(COMBAT_MANEUVER_TABLE_ID, *table_bytes, testing::Storage::Compressed);
  // Declared before the database so that it is destroyed after it, once the archive is no longer
  // in use.
  const testing::TemporaryDirectory directory;
  EXPECT_TRUE(builder.write_to(directory / "portal.dat"));
  const auto database = DatDatabase::open(directory / "portal.dat");
  if (!database) {
    // A fatal assertion cannot be used in a function that returns a value, so the failure is
    // recorded and an empty one returned.
    ADD_FAILURE() << database.error().debug();
    return std::unexpected(CombatManeuverTableFailure{});
  }
  return read_combat_maneuver_table(*database);
}

TEST(ReadCombatManeuverTable, DecodesTheTableFile) {
  std::vector<std::uint8_t> bytes = testing::encode_combat_maneuver_table(TABLE);
  bytes.push_back(0xEE);  // bytes after the table are not examined
  EXPECT_EQ(read_from_archive(bytes), TABLE);
}

TEST(ReadCombatManeuverTable, TellsAFailedFetchFromAFailedDecode) {
  const auto missing = read_from_archive(std::nullopt);
  // Stops here on success, since error() may not be called on a result that holds a value.
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().step, Step::Fetch);
  EXPECT_EQ(missing.error().fetched_size, 0U);
  EXPECT_EQ(missing.error().message, "File ID 30000000 not found in provider");

  std::vector<std::uint8_t> bytes = testing::encode_combat_maneuver_table(TABLE);
  // Keeps the 8-byte head, the 4 bytes of style and one byte of attack_height, so decoding ends
  // inside the first row's second field.
  bytes.resize(13);
  const auto short_table = read_from_archive(bytes);
  ASSERT_FALSE(short_table);
  EXPECT_EQ(short_table.error().step, Step::Decode);
  EXPECT_EQ(short_table.error().fetched_size, 13U);
  EXPECT_EQ(short_table.error().message,
            "failed to fill whole buffer; While parsing field 'attack_height' in CombatManeuver; "
            "While parsing field 'combat_maneuvers' in CombatManeuverTable");
}

}  // namespace
}  // namespace brackenmoor_dat::file_type
