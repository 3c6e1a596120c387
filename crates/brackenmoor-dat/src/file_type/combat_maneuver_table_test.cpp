/*
 * Tests the combat maneuver table decoder on encoded tables, whole, cut short and with a damaged
 * row count, and the names of attack heights and types. Most decoding tests encode a table, read
 * it through a RecordReader and check the rows, the error notes and the reader's final position.
 * The global operator new is replaced for the whole program so that one test can see how much
 * memory decoding asks for at once.
 */
#include <brackenmoor_dat/file_type/combat_maneuver_table.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <brackenmoor_dat/testing/encoders.hpp>

namespace {

// The largest single request made of the global operator new since the last
// reset; this test program counts them to catch an allocation sized by a
// damaged count.
std::atomic<std::size_t> largest_allocation{0};

}  // namespace

void* operator new(std::size_t size) {
  std::size_t seen = largest_allocation.load();
  // A failed exchange reloads `seen`, so the loop ends once this size is stored or another thread
  // has stored one at least as large.
  while (size > seen && !largest_allocation.compare_exchange_weak(seen, size)) {}
  // malloc(0) may return null, which would look like exhausted memory, while operator new must
  // return a pointer for size 0.
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

// Kept out of line: inlined next to the operator new above, an optimising
// compiler would take the free() for a mismatch with the new it can see.
[[gnu::noinline]] void operator delete(void* memory) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace brackenmoor_dat::file_type {
namespace {

using testing::encode_combat_maneuver_table;

constexpr std::uint32_t SWORD_SHIELD_COMBAT = 0x80000040;
constexpr std::uint32_t BACKHAND_HIGH = 0x1000005E;
constexpr std::uint32_t THRUST_LOW = 0x10000059;

// The outer note of a failure inside a row. It follows the row's own note, as notes run from the
// innermost outwards.
const std::string TABLE_NOTE = "While parsing field 'combat_maneuvers' in CombatManeuverTable";

// A table of two rows whose fields all differ, so a field read out of place shows.
CombatManeuverTable two_row_table() {
  return CombatManeuverTable{
      .id = COMBAT_MANEUVER_TABLE_ID,
      .combat_maneuvers = {{SWORD_SHIELD_COMBAT, 1, ATTACK_TYPE_SLASH, 50, BACKHAND_HIGH},
                           {0x8000003E, 3, 0x02, 0xFFFFFFFF, THRUST_LOW}},
  };
}

TEST(CombatManeuverTableTest, DecodesRowsInFileOrderAndEndsAfterTheLastRow) {
  const CombatManeuverTable table = two_row_table();
  std::vector<std::uint8_t> bytes = encode_combat_maneuver_table(table);
  // 8 bytes of head and two rows of 20 give 48, the position expected after decoding.
  ASSERT_EQ(bytes.size(), COMBAT_MANEUVER_TABLE_HEAD_SIZE + 2 * COMBAT_MANEUVER_SIZE);
  // Stored little-endian, fields back to back: the first row's style at byte 8.
  EXPECT_EQ(
      (std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 12)),
      (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0x30, 2, 0, 0, 0, 0x40, 0x00, 0x00, 0x80}));
  // Bytes after the table are neither read nor checked.
  bytes.insert(bytes.end(), 100, 0xEE);

  RecordReader reader(bytes);
  const auto decoded = decode_combat_maneuver_table(reader);
  ASSERT_TRUE(decoded) << decoded.error().message();
  EXPECT_EQ(*decoded, table);
  EXPECT_EQ(reader.position(), 48U);
}

TEST(CombatManeuverTableTest, DecodesFromTheGivenPosition) {
  std::vector<std::uint8_t> bytes(5, 0xAA);
  const std::vector<std::uint8_t> table_bytes = encode_combat_maneuver_table(two_row_table());
  bytes.insert(bytes.end(), table_bytes.begin(), table_bytes.end());
  // The leading 0xAA bytes would spoil the id if decoding began at 0 instead of 5.
  RecordReader reader(bytes, 5);
  const auto decoded = decode_combat_maneuver_table(reader);
  ASSERT_TRUE(decoded) << decoded.error().message();
  EXPECT_EQ(*decoded, two_row_table());
  EXPECT_EQ(reader.position(), 5U + 48U);
}

TEST(CombatManeuverTableTest, CountZeroGivesTheIdAndNoRows) {
  // The four id bytes all differ, so a wrong byte order shows: read little-endian they give
  // 0x04030201.
  const std::vector<std::uint8_t> bytes{0x01, 0x02, 0x03, 0x04, 0, 0, 0, 0};
  RecordReader reader(bytes);
  const auto decoded = decode_combat_maneuver_table(reader);
  ASSERT_TRUE(decoded) << decoded.error().message();
  // This id is not the usual table id, and the decoder still accepts it.
  EXPECT_EQ(decoded->id, 0x04030201U);
  EXPECT_TRUE(decoded->combat_maneuvers.empty());
  EXPECT_EQ(reader.position(), 8U);
}

TEST(CombatManeuverTableTest, TruncatedInputNamesTheFieldsItEndsInAndRewinds) {
  struct Case {
    std::size_t length;
    std::vector<std::string> notes;
  };
  const auto row_notes = [](std::string_view field) {
    return std::vector<std::string>{
        fmt::format("While parsing field '{}' in CombatManeuver", field), TABLE_NOTE};
  };
  // Lengths count from the table's start. A cut at 8 + 4 leaves the first row's style whole and no
  // byte of attack_height, so the note names attack_height. A cut at 8 + 19 lacks just the last
  // byte of motion, which fills bytes 16 to 19 of a row.
  const Case cases[] = {
      {0, {"While parsing field 'id' in CombatManeuverTable"}},
      {3, {"While parsing field 'id' in CombatManeuverTable"}},
      {4, {"While parsing field 'num_combat_maneuvers' in CombatManeuverTable"}},
      {7, {"While parsing field 'num_combat_maneuvers' in CombatManeuverTable"}},
      {8, row_notes("style")},
      {8 + 3, row_notes("style")},
      {8 + 4, row_notes("attack_height")},
      {8 + 8, row_notes("attack_type")},
      {8 + 12, row_notes("min_skill_level")},
      {8 + 19, row_notes("motion")},
      // The first row is whole; the second ends inside its min_skill_level.
      {8 + 20 + 13, row_notes("min_skill_level")},
      {8 + 20 + 16, row_notes("motion")},
      {8 + 40 - 1, row_notes("motion")},
  };
  const std::vector<std::uint8_t> whole = encode_combat_maneuver_table(two_row_table());
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.length);
    // The table starts at byte 2, so the rewind must go back there, not to 0.
    std::vector<std::uint8_t> bytes{0xAA, 0xBB};
    bytes.insert(bytes.end(), whole.begin(),
                 whole.begin() + static_cast<std::ptrdiff_t>(test_case.length));
    // The reader sees only the shortened bytes, so the end of its input is the cut itself.
    RecordReader reader(bytes, 2);
    const auto decoded = decode_combat_maneuver_table(reader);
    ASSERT_FALSE(decoded);
    // Comparing the full list also shows that a failed field adds one note, although the decoder
    // goes on to ask for the fields after it.
    EXPECT_EQ(decoded.error().notes(), test_case.notes);
    EXPECT_EQ(decoded.error().error().kind(), IoErrorKind::UnexpectedEof);
    EXPECT_EQ(decoded.error().error().message(), FILL_WHOLE_BUFFER_TEXT);
    EXPECT_EQ(reader.position(), 2U);
  }
}

TEST(CombatManeuverTableTest, FailureMessageListsTheIoTextThenTheNotesInnermostFirst) {
  std::vector<std::uint8_t> bytes = encode_combat_maneuver_table(two_row_table());
  // Leaves 41 bytes: the head, one whole row, and 13 bytes of the second, one byte into its
  // min_skill_level.
  bytes.resize(8 + 20 + 13);
  RecordReader reader(bytes);
  const auto decoded = decode_combat_maneuver_table(reader);
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error().message(),
            "failed to fill whole buffer; While parsing field 'min_skill_level' in CombatManeuver; "
            "While parsing field 'combat_maneuvers' in CombatManeuverTable");
}

TEST(CombatManeuverTableTest, HugeCountWithLittleDataFailsWithoutAllocatingForIt) {
  // Count 0xFFFFFFFF, then one whole row and a few bytes of the next.
  std::vector<std::uint8_t> bytes{0x00, 0x00, 0x00, 0x30, 0xFF, 0xFF, 0xFF, 0xFF};
  // The second row gets 6 bytes, a whole style and half of attack_height, which is the field the
  // error must name.
  bytes.resize(8 + 20 + 6, 0x01);
  // Reset after the input is built, so that the vector's own allocations do not count.
  largest_allocation = 0;
  RecordReader reader(bytes);
  const auto decoded = decode_combat_maneuver_table(reader);
  // Read before the assertions, whose strings and vectors allocate through the same operator new.
  const std::size_t largest = largest_allocation.load();
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error().notes(),
            (std::vector<std::string>{"While parsing field 'attack_height' in CombatManeuver",
                                      TABLE_NOTE}));
  // Reserving for the stated count would ask for 0xFFFFFFFF rows of 20 bytes, about 86 GB, in one
  // request. The bound leaves room for the one decoded row and the error notes.
  EXPECT_LT(largest, std::size_t{4096});
}

TEST(CombatManeuverTableTest, FieldValuesAreNotValidated) {
  const CombatManeuverTable table{
      .id = 0xDEADBEEF,
      .combat_maneuvers = {{0, 0, 0, 0, 0}, {0xFFFFFFFF, 4, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}},
  };
  const std::vector<std::uint8_t> bytes = encode_combat_maneuver_table(table);
  RecordReader reader(bytes);
  // An expected equals a plain value only when it holds one, so a decoding error fails here too.
  EXPECT_EQ(decode_combat_maneuver_table(reader), table);
}

TEST(CombatManeuverTableTest, AttackHeightNames) {
  struct Case {
    std::uint32_t height;
    std::optional<std::string_view> known_name;
    std::string_view name;
  };
  // 0 and 4 lie just outside the named heights 1 to 3. For them the first function gives nullopt
  // and the second the fallback text.
  const Case cases[] = {
      {1, "High", "High"},
      {2, "Medium", "Medium"},
      {3, "Low", "Low"},
      {0, std::nullopt, "Unknown"},
      {4, std::nullopt, "Unknown"},
      {0xFFFFFFFF, std::nullopt, "Unknown"},
  };
  for (const Case& test_case : cases) {
    EXPECT_EQ(known_attack_height_name(test_case.height), test_case.known_name) << test_case.height;
    EXPECT_EQ(attack_height_name(test_case.height), test_case.name) << test_case.height;
  }
}

TEST(CombatManeuverTableTest, AttackTypeNames) {
  EXPECT_EQ(known_attack_type_name(ATTACK_TYPE_SLASH), "Slash");
  // 0xFFFFFFFF has every bit set, Slash's included, and must still go unnamed.
  for (const std::uint32_t unnamed : {0x00u, 0x02u, 0x08u, 0xFFFFFFFFu}) {
    EXPECT_EQ(known_attack_type_name(unnamed), std::nullopt) << unnamed;
  }
}

}  // namespace
}  // namespace brackenmoor_dat::file_type
