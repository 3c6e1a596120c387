// `cmt`: the combat maneuver table's rows with their names, as text or JSON,
// all of them or one stance's.
#include <algorithm>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <brackenmoor_dat/brackenmoor_dat.hpp>
#include <brackenmoor_dat/coding.hpp>
#include <brackenmoor_dat/testing/archive_builder.hpp>
#include <brackenmoor_dat/testing/archive_image.hpp>
#include <brackenmoor_dat/testing/encoders.hpp>

#include "test_archives.hpp"

namespace brackenmoor_dat::explorer::testing {
namespace {

// The rows run from fully named to not named at all. The last one shows each fallback: bare ids
// for stance and motion, the stored number after Unknown for the height, and a hex code for the
// attack type.
TEST(CombatManeuverTableCommandTest, TextNamesStancesHeightsTypesAndMotions) {
  const auto result = run_explorer({"cmt", sample_archive().path.string()});
  ASSERT_EQ(result.exit_status, 0) << result.standard_error;
  EXPECT_EQ(result.standard_output,
            "combat maneuver table 0x30000000: 4 rows\n"
            "STANCE             HEIGHT       ATTACK TYPE  MIN SKILL  MOTION\n"
            "SwordShieldCombat  High         Slash                0  BackhandHigh\n"
            "SwordShieldCombat  Medium       Slash               25  BackhandMed\n"
            "SwordCombat        Low          0x02               100  ThrustLow\n"
            "0x80000099         Unknown (0)  0x07                 5  0x10FFFFFF\n");
}

// A stance as typed after --stance, and how many of the sample's four rows it must keep.
struct StanceCase {
  std::string stance;
  std::size_t rows;
};

class StanceFilterTest : public ::testing::TestWithParam<StanceCase> {};

TEST_P(StanceFilterTest, KeepsTheRowsOfThatStance) {
  const auto result = run_explorer(
      {"cmt", sample_archive().path.string(), "--stance", GetParam().stance, "--json"});
  ASSERT_EQ(result.exit_status, 0) << result.standard_error;
  const auto listing = nlohmann::json::parse(result.standard_output);
  EXPECT_EQ(listing.at("rows").size(), GetParam().rows);
  for (const auto& row : listing.at("rows")) {
    // Comparing with the first row proves that the rows share one stance without the case having
    // to state its number. When no row is kept the loop body does not run, so at(0) is not reached
    // on an empty array.
    EXPECT_EQ(row.at("style"), listing.at("rows").at(0).at("style"));
  }
}

// The first three cases are one stance: SwordShieldCombat is 0x80000040, which is 2147483712 in
// decimal. 0x80000099 has no name and can be asked for only by id. BowCombat is a known name that
// no row uses, so the result is an empty listing with status 0, not an error.
INSTANTIATE_TEST_SUITE_P(ByNameOrId, StanceFilterTest,
                         ::testing::Values(StanceCase{"SwordShieldCombat", 2},
                                           StanceCase{"0x80000040", 2}, StanceCase{"2147483712", 2},
                                           StanceCase{"SwordCombat", 1},
                                           StanceCase{"0x80000099", 1},
                                           StanceCase{"BowCombat", 0}));

// The heading gives both counts only when a stance is asked for; without one it reads "4 rows", as
// the unfiltered test expects.
TEST(CombatManeuverTableCommandTest, TextWithAStanceSaysHowManyRowsOfAllAreShown) {
  const auto result =
      run_explorer({"cmt", sample_archive().path.string(), "-s", "SwordShieldCombat"});
  ASSERT_EQ(result.exit_status, 0) << result.standard_error;
  EXPECT_TRUE(result.standard_output.starts_with(
      "combat maneuver table 0x30000000: 2 of 4 rows, stance SwordShieldCombat\n"))
      << result.standard_output;
}

TEST(CombatManeuverTableCommandTest, JsonHoldsTheNumbersAndTheirNamesOrNull) {
  const auto result = run_explorer({"cmt", sample_archive().path.string(), "--json"});
  ASSERT_EQ(result.exit_status, 0) << result.standard_error;
  const auto listing = nlohmann::json::parse(result.standard_output);
  EXPECT_EQ(listing.at("id"), 0x30000000U);
  EXPECT_EQ(listing.at("id_hex"), "0x30000000");
  ASSERT_EQ(listing.at("rows").size(), 4U);
  // The whole object is compared, so a missing, renamed or extra key fails as well as a wrong
  // value. In decimal, 2147483712 is 0x80000040 and 268435550 is 0x1000005E.
  EXPECT_EQ(listing.at("rows").at(0), nlohmann::json::parse(R"({
      "style": 2147483712, "style_name": "SwordShieldCombat",
      "attack_height": 1, "attack_height_name": "High",
      "attack_type": 4, "attack_type_name": "Slash",
      "min_skill_level": 0,
      "motion": 268435550, "motion_name": "BackhandHigh"})"));
  // Here 2147483801 is 0x80000099 and 285212671 is 0x10FFFFFF. JSON gives null where the text
  // listing falls back to an id or code, so a reader can tell an unnamed number from a name.
  EXPECT_EQ(listing.at("rows").at(3), nlohmann::json::parse(R"({
      "style": 2147483801, "style_name": null,
      "attack_height": 0, "attack_height_name": null,
      "attack_type": 7, "attack_type_name": null,
      "min_skill_level": 5,
      "motion": 285212671, "motion_name": null})"));
}

// The failure comes from reading the file, before anything is decoded, so the message has the same
// form as cat's for a missing id.
TEST(CombatManeuverTableCommandTest, AnArchiveWithoutTheTableIsOneLineAndStatusOne) {
  const auto result = run_explorer({"cmt", archive_with_broken_file().string()});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.standard_output, "");
  EXPECT_EQ(result.standard_error,
            "brackenmoor-dat: reading file 0x30000000: File ID 30000000 not found in provider\n");
}

TEST(CombatManeuverTableCommandTest, ATableCutShortIsOneLineWithTheFieldNotesAndStatusOne) {
  // A count of 2, the first row whole, the second cut inside min_skill_level.
  auto bytes = brackenmoor_dat::testing::encode_combat_maneuver_table(
      {.id = file_type::COMBAT_MANEUVER_TABLE_ID,
       .combat_maneuvers = {{0x80000040, 1, 4, 0, 0x1000005E}, {}}});
  // The id and the count take 8 bytes and a row of five 32-bit fields takes 20. The last 13 bytes
  // are three whole fields (12) and one byte of the fourth, min_skill_level, 41 bytes in all.
  bytes.resize(8 + 20 + 13);
  brackenmoor_dat::testing::ArchiveBuilder builder;
  // The file is stored with its cut length as its true size, so reading it succeeds and the
  // decoder is what fails. This sets the case apart from the damaged streams tested below.
  builder.add_file(file_type::COMBAT_MANEUVER_TABLE_ID, bytes);
  const auto path = scratch_directory() / "short_table.dat";
  ASSERT_TRUE(builder.write_to(path));

  const auto result = run_explorer({"cmt", path.string()});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.standard_output, "");
  EXPECT_TRUE(result.standard_error.starts_with(
      "brackenmoor-dat: decoding the combat maneuver table 0x30000000: "))
      << result.standard_error;
  EXPECT_NE(result.standard_error.find("While parsing field 'min_skill_level' in CombatManeuver"),
            std::string::npos)
      << result.standard_error;
  // The decoder's message carries notes on the field it was parsing; they must be joined into the
  // one line and not spread over several.
  EXPECT_EQ(std::ranges::count(result.standard_error, '\n'), 1);
}

// The table's stream falls short of its declared size two ways: bytes of it
// overwritten, and its declared size raised in a copy of the sample. cmt reads
// it as cat does and shows no rows of it.
TEST(CombatManeuverTableCommandTest, ADamagedTableIsOneLineNamingTheIdAndBothSizesAndStatusOne) {
  const auto raised = scratch_directory() / "raised-table.dat";
  // The change is made to a copy in memory and written to a new path, since the other tests read
  // the shared sample.
  auto bytes = file_bytes(sample_archive().path);
  std::uint32_t table_plain_size = 0;
  {
    const auto database = DatDatabase::open(sample_archive().path);
    ASSERT_TRUE(database);
    // The entry's offset is where the table's first block starts in the archive, and so also its
    // index in the copied bytes.
    const DatFileEntry& table = *database->entries().find(file_type::COMBAT_MANEUVER_TABLE_ID);
    // The stream declares its size in its first 4 bytes, after the block's 4-byte link.
    const std::size_t declared_at = table.offset + 4;
    // A view into `bytes`, so encoding through it changes the copy in place.
    const std::span<std::uint8_t, 4> declared(bytes.data() + declared_at, 4);
    table_plain_size = decode_fixed32(declared);
    // The stream itself is untouched and still yields table_plain_size bytes, now 4096 fewer than
    // it declares.
    encode_fixed32(declared, table_plain_size + 4096);
  }
  ASSERT_TRUE(brackenmoor_dat::testing::write_file(raised, bytes));
  const auto damaged_database = DatDatabase::open(archive_with_damaged_table());
  ASSERT_TRUE(damaged_database);
  // get_file hands back what the stream yielded even though it falls short, which supplies the
  // "produced" number for the expected message. cmt reads the same table through a stricter path
  // that reports the shortfall.
  const auto short_table = damaged_database->get_file(file_type::COMBAT_MANEUVER_TABLE_ID);
  ASSERT_TRUE(short_table);

  const std::pair<std::filesystem::path, std::string> cases[] = {
      {raised, fmt::format("its stream declares {} bytes but produced {}", table_plain_size + 4096,
                           table_plain_size)},
      {archive_with_damaged_table(), fmt::format("its stream declares {} bytes but produced {}",
                                                 DAMAGED_TABLE_PLAIN_SIZE, short_table->size())},
  };
  for (const auto& [archive, sizes] : cases) {
    // "-s1" is the short stance option with its value attached, and 1 matches no row of the
    // sample. Both forms must end in the same error, because the table is read before the output
    // format or the filter is considered.
    for (const char* format : {"--json", "-s1"}) {
      const auto result = run_explorer({"cmt", archive.string(), format});
      EXPECT_EQ(result.exit_status, 1) << archive;
      EXPECT_EQ(result.standard_output, "");
      EXPECT_EQ(result.standard_error,
                "brackenmoor-dat: reading file 0x30000000: Failed to recover compressed file "
                "30000000: " +
                    sizes + "\n");
    }
  }
}

}  // namespace
}  // namespace brackenmoor_dat::explorer::testing
