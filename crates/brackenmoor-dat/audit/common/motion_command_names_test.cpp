/*
 * Tests the vocabulary from the data upwards: the rows themselves, the sort test, the lookup, the
 * classification, and last the checks that the audit program shares. Where it can, a test compares
 * the code with a second, independent account of the same facts, such as a linear scan, a list of
 * blocks per class byte or a list of runs of command numbers. The order matters when reading
 * failures, because the lookup is right only for a sorted table and the classification uses the
 * lookup for names. Checks that stop do so by throwing check_runner::Stop, which small helpers
 * turn into an optional message that can be compared.
 */
#include "common/motion_command_names_checks.hpp"

#include <gtest/gtest.h>

#include <check_runner/expect.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace common::motion_command_names {
namespace {

// Counts over the whole table rather than within one block, so a row that strayed from its block
// is counted too.
std::size_t count_rows_with_class_byte(std::uint8_t byte) {
  return static_cast<std::size_t>(std::ranges::count_if(
      MOTION_COMMAND_NAMES,
      [byte](const MotionCommandName& row) { return class_byte(row.id) == byte; }));
}

// The reference lookup: a plain scan of every row.
std::optional<std::string_view> scan_for_name(std::uint32_t id) {
  // Compares ids one by one through the projection and makes no use of the order, so it stays a
  // valid reference even if the binary search goes wrong.
  const auto row = std::ranges::find(MOTION_COMMAND_NAMES, id, &MotionCommandName::id);
  if (row == MOTION_COMMAND_NAMES.end()) return std::nullopt;
  return row->name;
}

// ---- The table ----

TEST(MotionCommandTable, HoldsFourHundredNineRowsFromInvalidToHoldSidestep) {
  // Fixes the size and both end rows by value, so a row lost or added at either end shows up as
  // more than a changed count.
  ASSERT_EQ(MOTION_COMMAND_NAMES.size(), 409U);
  EXPECT_EQ(MOTION_COMMAND_NAMES.front().id, 0x00000000U);
  EXPECT_EQ(MOTION_COMMAND_NAMES.front().name, "Invalid");
  EXPECT_EQ(MOTION_COMMAND_NAMES.back().id, 0x85000002U);
  EXPECT_EQ(MOTION_COMMAND_NAMES.back().name, "HoldSidestep");
  EXPECT_FALSE(first_unsorted_pair(MOTION_COMMAND_NAMES).has_value());
}

// What is expected of the rows that share one class byte: how many there are, and the first and
// last of them.
struct ClassByteBlock {
  std::uint8_t class_byte;
  // At least 1 in each entry. The index of the last row is position + rows - 1, which for an empty
  // block would fall on the row before it.
  std::size_t rows;
  MotionCommandName lowest;
  MotionCommandName highest;
};

// One block per class byte, in storage order, with its first and last row.
constexpr ClassByteBlock CLASS_BYTE_BLOCKS[] = {
    {0x00, 1, {0x00000000, "Invalid"}, {0x00000000, "Invalid"}},
    {0x08, 5, {0x080000A2, "Cancel"}, {0x080000B7, "SavePosition"}},
    {0x09, 83, {0x090000A3, "UseSelected"}, {0x09000170, "IssueSlashCommand"}},
    {0x0C, 1, {0x0C0000C1, "MouseLook"}, {0x0C0000C1, "MouseLook"}},
    {0x0D, 10, {0x0D0000B2, "HighAttack"}, {0x0D0000C5, "ShiftView"}},
    {0x10, 133, {0x1000004A, "Hop"}, {0x1000019B, "WoahDuplicate2"}},
    {0x12, 3, {0x1200009B, "YMCA"}, {0x120000DF, "Demonet"}},
    {0x13, 49, {0x1300004C, "Cheer"}, {0x13000152, "HaveASeat"}},
    {0x20, 1, {0x2000003A, "StopTurning"}, {0x2000003A, "StopTurning"}},
    {0x25, 1, {0x2500003B, "Jump"}, {0x2500003B, "Jump"}},
    {0x40, 54, {0x40000004, "Stop"}, {0x40000139, "Pickup20"}},
    {0x41, 4, {0x41000003, "Ready"}, {0x41000014, "Sleeping"}},
    {0x42, 1, {0x420000F9, "ATOYOT"}, {0x420000F9, "ATOYOT"}},
    {0x43, 36, {0x430000EA, "ShakeFistState"}, {0x43000149, "AtEaseState"}},
    {0x44, 1, {0x44000007, "RunForward"}, {0x44000007, "RunForward"}},
    {0x45, 2, {0x45000005, "WalkForward"}, {0x45000006, "WalkBackwards"}},
    {0x65, 4, {0x6500000D, "TurnRight"}, {0x65000010, "SideStepLeft"}},
    {0x80, 18, {0x8000003C, "HandCombat"}, {0x8000013C, "ThrownShieldCombat"}},
    {0x85, 2, {0x85000001, "HoldRun"}, {0x85000002, "HoldSidestep"}},
};

// Lays the blocks end to end over the table and checks the ends and the size of each.
TEST(MotionCommandTable, FallsIntoOneContiguousBlockPerClassByte) {
  // Index of the current block's first row. The first two blocks have 1 and 5 rows, so the third,
  // class byte 0x09, starts at index 6.
  std::size_t position = 0;
  for (const ClassByteBlock& block : CLASS_BYTE_BLOCKS) {
    SCOPED_TRACE(testing::Message() << "class byte 0x" << std::hex << unsigned{block.class_byte});
    // An assertion rather than an expectation, because the two row accesses below would run past
    // the table if it failed.
    ASSERT_LE(position + block.rows, MOTION_COMMAND_NAMES.size());
    const MotionCommandName& lowest = MOTION_COMMAND_NAMES[position];
    const MotionCommandName& highest = MOTION_COMMAND_NAMES[position + block.rows - 1];
    EXPECT_EQ(lowest.id, block.lowest.id);
    EXPECT_EQ(lowest.name, block.lowest.name);
    EXPECT_EQ(highest.id, block.highest.id);
    EXPECT_EQ(highest.name, block.highest.name);
    // The block has room for exactly this many rows, so with the ids ascending and both ends
    // known, an equal count over the whole table leaves no such row outside it.
    EXPECT_EQ(count_rows_with_class_byte(block.class_byte), block.rows);
    position += block.rows;
  }
  // The blocks account for the whole table, so there is no class byte that the list forgot.
  EXPECT_EQ(position, MOTION_COMMAND_NAMES.size());
}

TEST(MotionCommandTable, NamesEveryCommandNumberOnceExceptTheThreeGaps) {
  // How many rows use each command number, whatever their class byte, so that a number used under
  // two class bytes is noticed.
  std::map<std::uint16_t, int> rows_per_number;
  for (const MotionCommandName& row : MOTION_COMMAND_NAMES) {
    // command_number drops these bits, so a row with one of them set would otherwise be counted as
    // if nothing were wrong.
    EXPECT_EQ(row.id & 0x00FF0000U, 0U) << "bits 16-23 of " << row.name;
    ++rows_per_number[command_number(row.id)];
  }
  for (std::uint16_t number = 0x0000; number <= 0x019B; ++number) {
    // The range 0x0000 to 0x019B has 412 numbers; less these three it gives the table's 409 rows.
    const bool gap = number >= 0x0115 && number <= 0x0117;
    // Indexing the map adds a zero entry for a number that has no row, which is why the gaps can
    // be compared with 0.
    EXPECT_EQ(rows_per_number[number], gap ? 0 : 1) << "command number 0x" << std::hex << number;
  }
  // The map is ordered, so its last key is the highest number used. This catches a row numbered
  // above 0x019B, which the loop does not reach.
  EXPECT_EQ(rows_per_number.rbegin()->first, 0x019B);
}

// A span of command numbers, both ends included, and the class byte that each of them has.
struct CommandRun {
  std::uint16_t first_number;
  std::uint16_t last_number;
  std::uint8_t class_byte;
};

// Runs of consecutive command numbers that share a class byte, in
// command-number order; together they cover every row.
constexpr CommandRun COMMAND_RUNS[] = {
    {0x0000, 0x0000, 0x00}, {0x0001, 0x0002, 0x85}, {0x0003, 0x0003, 0x41}, {0x0004, 0x0004, 0x40},
    {0x0005, 0x0006, 0x45}, {0x0007, 0x0007, 0x44}, {0x0008, 0x000C, 0x40}, {0x000D, 0x0010, 0x65},
    {0x0011, 0x0011, 0x40}, {0x0012, 0x0014, 0x41}, {0x0015, 0x0039, 0x40}, {0x003A, 0x003A, 0x20},
    {0x003B, 0x003B, 0x25}, {0x003C, 0x0049, 0x80}, {0x004A, 0x004B, 0x10}, {0x004C, 0x004C, 0x13},
    {0x004D, 0x0078, 0x10}, {0x0079, 0x009A, 0x13}, {0x009B, 0x009B, 0x12}, {0x009C, 0x00A1, 0x10},
    {0x00A2, 0x00A2, 0x08}, {0x00A3, 0x00A8, 0x09}, {0x00A9, 0x00A9, 0x08}, {0x00AA, 0x00B1, 0x09},
    {0x00B2, 0x00B4, 0x0D}, {0x00B5, 0x00B7, 0x08}, {0x00B8, 0x00B9, 0x09}, {0x00BA, 0x00BF, 0x0D},
    {0x00C0, 0x00C0, 0x09}, {0x00C1, 0x00C1, 0x0C}, {0x00C2, 0x00C4, 0x09}, {0x00C5, 0x00C5, 0x0D},
    {0x00C6, 0x00C9, 0x09}, {0x00CA, 0x00CC, 0x13}, {0x00CD, 0x00D2, 0x10}, {0x00D3, 0x00D3, 0x40},
    {0x00D4, 0x00D4, 0x12}, {0x00D5, 0x00DE, 0x09}, {0x00DF, 0x00DF, 0x12}, {0x00E0, 0x00E1, 0x40},
    {0x00E2, 0x00E3, 0x10}, {0x00E4, 0x00E6, 0x40}, {0x00E7, 0x00E7, 0x09}, {0x00E8, 0x00E9, 0x80},
    {0x00EA, 0x00F8, 0x43}, {0x00F9, 0x00F9, 0x42}, {0x00FA, 0x00FD, 0x43}, {0x00FE, 0x010D, 0x09},
    {0x010E, 0x010F, 0x10}, {0x0110, 0x0114, 0x09}, {0x0118, 0x0118, 0x43}, {0x0119, 0x0119, 0x13},
    {0x011A, 0x011C, 0x43}, {0x011D, 0x011D, 0x09}, {0x011E, 0x0134, 0x10}, {0x0135, 0x0135, 0x13},
    {0x0136, 0x0139, 0x40}, {0x013A, 0x013A, 0x10}, {0x013B, 0x013C, 0x80}, {0x013D, 0x0149, 0x43},
    {0x014A, 0x0152, 0x13}, {0x0153, 0x0153, 0x10}, {0x0154, 0x0164, 0x09}, {0x0165, 0x0167, 0x10},
    {0x0168, 0x0170, 0x09}, {0x0171, 0x019B, 0x10},
};

// Rebuilds each id from its number and class byte and looks it up, so a row filed under the wrong
// class byte is reported by its expected id.
TEST(MotionCommandTable, GivesEachCommandNumberTheClassByteOfItsRun) {
  std::size_t covered = 0;
  for (const CommandRun& run : COMMAND_RUNS) {
    for (std::uint32_t number = run.first_number; number <= run.last_number; ++number) {
      // The class byte is widened to unsigned 32 bits before the shift. A plain std::uint8_t would
      // be promoted to int, where 0x80 << 24 does not fit as a positive value. The run starting at
      // 0x003C with class byte 0x80 gives 0x8000003C.
      const std::uint32_t id = (std::uint32_t{run.class_byte} << CLASS_BYTE_SHIFT) | number;
      EXPECT_TRUE(motion_command_name(id).has_value()) << "no row for 0x" << std::hex << id;
      ++covered;
    }
  }
  // The runs do not overlap, so if each id was found and the number of ids equals the table's
  // size, no row lies outside the runs.
  EXPECT_EQ(covered, MOTION_COMMAND_NAMES.size());
}

TEST(MotionCommandTable, NamesAreDistinctAsciiAlphanumericAndCapitalised) {
  std::set<std::string_view> seen;
  // Starts at the largest value so that the first name replaces it.
  std::size_t shortest = SIZE_MAX;
  std::size_t longest = 0;
  for (const MotionCommandName& row : MOTION_COMMAND_NAMES) {
    SCOPED_TRACE(row.name);
    // Asserted before front() is called below, which is undefined on an empty view.
    ASSERT_GE(row.name.size(), 2U);
    EXPECT_LE(row.name.size(), 37U);
    EXPECT_TRUE(row.name.front() >= 'A' && row.name.front() <= 'Z');
    // The ranges are written out, so the result does not hang on the locale as std::isalnum would.
    EXPECT_TRUE(std::ranges::all_of(row.name, [](char c) {
      return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    }));
    // insert reports false in `second` when the name is already in the set.
    EXPECT_TRUE(seen.insert(row.name).second) << "name occurs twice";
    shortest = std::min(shortest, row.name.size());
    longest = std::max(longest, row.name.size());
  }
  // Together with the next line this makes the bounds of 2 and 37 exact: a name of each length
  // must really occur.
  EXPECT_EQ(shortest, std::string_view{"On"}.size());
  EXPECT_EQ(longest, std::string_view{"AutomaticallyAcceptFellowshipRequests"}.size());
}

// Rows other parts of the program rely on, and names kept in their irregular form.
constexpr MotionCommandName KNOWN_ROWS[] = {
    {0x00000000, "Invalid"},
    {0x080000A2, "Cancel"},
    {0x2000003A, "StopTurning"},
    {0x2500003B, "Jump"},
    {0x40000004, "Stop"},
    {0x4000000B, "On"},
    {0x4000000C, "Off"},
    {0x44000007, "RunForward"},
    {0x45000005, "WalkForward"},
    {0x6500000D, "TurnRight"},
    {0x8000003D, "NonCombat"},
    {0x80000040, "SwordShieldCombat"},
    {0x80000041, "CrossbowCombat"},
    {0x1000005D, "SlashLow"},
    {0x1000005E, "BackhandHigh"},
    {0x1000005F, "BackhandMed"},
    {0x10000060, "BackhandLow"},
    {0x10000185, "OffhandKick"},
    {0x10000186, "AttackHigh4"},
    {0x85000002, "HoldSidestep"},
    {0x1000004B, "Jumpup"},
    {0x800000E9, "CrossBowNoAmmo"},
    {0x43000142, "TalktotheHandState"},
    {0x1000019B, "WoahDuplicate2"},
    {0x420000F9, "ATOYOT"},
    {0x09000169, "AutomaticallyAcceptFellowshipRequests"},
};

TEST(MotionCommandTable, HoldsTheRowsOtherPartsRelyOn) {
  for (const MotionCommandName& known : KNOWN_ROWS) {
    // Uses a scan and not motion_command_name, so a failure here points at the table and not at
    // the search.
    const auto row = std::ranges::find(MOTION_COMMAND_NAMES, known.id, &MotionCommandName::id);
    // Ends the test on a missing row, since the iterator is dereferenced on the next line.
    ASSERT_NE(row, MOTION_COMMAND_NAMES.end()) << known.name;
    EXPECT_EQ(row->name, known.name);
  }
}

// One input for first_unsorted_pair. The rows sit in a vector so that the cases can differ in
// length, down to none.
struct FirstUnsortedPairCase {
  const char* label;
  std::vector<MotionCommandName> rows;
  // Index of the first row of the offending pair, or nothing when the rows ascend.
  std::optional<std::size_t> expected;
};

TEST(FirstUnsortedPair, FindsOnlyTheFirstPairThatDoesNotAscend) {
  // In "swapped pair" rows 0 and 1 ascend and rows 1 and 2 do not, hence 1. "compared unsigned"
  // would pass as sorted if the ids were read as signed, since 0x80000000 would then be negative.
  // In the last case both pairs fail and the lower index wins.
  const FirstUnsortedPairCase cases[] = {
      {"empty", {}, std::nullopt},
      {"one row", {{0x10000000, "A"}}, std::nullopt},
      {"ascending", {{0x0, "A"}, {0x1000005D, "B"}, {0x1000005E, "C"}}, std::nullopt},
      {"swapped pair", {{0x0, "A"}, {0x1000005E, "BackhandHigh"}, {0x1000005D, "SlashLow"}}, 1},
      {"id stored twice", {{0x1000005E, "A"}, {0x1000005E, "B"}}, 0},
      {"compared unsigned", {{0x80000000, "A"}, {0x7FFFFFFF, "B"}}, 0},
      {"only the first is reported", {{0x3, "A"}, {0x2, "B"}, {0x1, "C"}}, 0},
  };
  for (const FirstUnsortedPairCase& test_case : cases) {
    EXPECT_EQ(first_unsorted_pair(test_case.rows), test_case.expected) << test_case.label;
  }
}

// The message with which `rows` make stop_unless_strictly_sorted stop, or nothing when it returns.
std::optional<std::string> sort_stop_message(std::span<const MotionCommandName> rows) {
  try {
    // Only check_runner::Stop is caught, so an exception of another type would leave the helper
    // and fail the test instead of passing for a message.
    stop_unless_strictly_sorted(rows);
  } catch (const check_runner::Stop& stop) {
    return stop.message();
  }
  return std::nullopt;
}

TEST(StopUnlessStrictlySorted, NamesTheFirstPairThatDoesNotAscend) {
  // Two pairs fail to ascend here, at indices 1 and 2. The expected message names only the first,
  // which shows that the check stops there.
  const std::vector<MotionCommandName> swapped{{0x1000005C, "SlashMed"},
                                               {0x1000005E, "BackhandHigh"},
                                               {0x1000005D, "SlashLow"},
                                               {0x0, "Invalid"}};
  EXPECT_EQ(sort_stop_message(swapped),
            "table not strictly sorted: 0x1000005E (BackhandHigh) >= 0x1000005D (SlashLow)");

  // An id stored twice must stop the check as well. The small id also shows the padding to eight
  // hexadecimal digits in the message.
  const std::vector<MotionCommandName> duplicated{{0x0000000C, "Off"}, {0x0000000C, "Off"}};
  EXPECT_EQ(sort_stop_message(duplicated),
            "table not strictly sorted: 0x0000000C (Off) >= 0x0000000C (Off)");

  // The real table must return without stopping, so there is no message.
  EXPECT_EQ(sort_stop_message(MOTION_COMMAND_NAMES), std::nullopt);
}

// ---- The lookup ----

TEST(MotionCommandName, FindsEveryRowByItsIdAsAViewOfTheTable) {
  for (const MotionCommandName& row : MOTION_COMMAND_NAMES) {
    const std::optional<std::string_view> name = motion_command_name(row.id);
    ASSERT_TRUE(name.has_value()) << row.name;
    // Compares addresses and not characters: the view must point into the table's own text.
    EXPECT_EQ(name->data(), row.name.data()) << "the name is handed out, not copied";
    EXPECT_EQ(name->size(), row.name.size());
  }
}

// Probes close to real ids, where an error of one position in the search or a comparison that
// skips some bits would show.
TEST(MotionCommandName, AgreesWithAScanOnNeighboursAndSingleBitChangesOfEveryId) {
  for (const MotionCommandName& row : MOTION_COMMAND_NAMES) {
    // For id 0 the subtraction wraps to 0xFFFFFFFF, which is well defined for unsigned numbers and
    // makes a useful probe of its own.
    std::vector<std::uint32_t> probes{row.id - 1, row.id + 1};
    // Flips each of the 32 bits in turn, so a lookup that ignored some bit would find a row where
    // the scan finds none: 0x8000003D with bit 16 flipped is 0x8001003D.
    for (unsigned bit = 0; bit < 32; ++bit) probes.push_back(row.id ^ (std::uint32_t{1} << bit));
    for (const std::uint32_t probe : probes) {
      // A probe may land on another row, as 0x4000000B + 1 is the id of "Off", so the expected
      // answer comes from the scan and is not simply nothing.
      EXPECT_EQ(motion_command_name(probe), scan_for_name(probe)) << "id 0x" << std::hex << probe;
    }
  }
}

struct LookupCase {
  std::uint32_t id;
  std::optional<std::string_view> expected;
};

TEST(MotionCommandName, AnswersAtTheBoundariesAndMatchesAllThirtyTwoBits) {
  // The first entries sit at and around the ends of the table and the gap below class byte 0x08.
  // Those ending in 003D alter NonCombat's class byte or its bits 16-23, and none of them may find
  // its name.
  const LookupCase cases[] = {
      {0x00000000, "Invalid"},    {0x00000001, std::nullopt},   {0x0000FFFF, std::nullopt},
      {0x00FFFFFF, std::nullopt}, {0x07FFFFFF, std::nullopt},   {0x080000A1, std::nullopt},
      {0x080000A2, "Cancel"},     {0x85000002, "HoldSidestep"}, {0x85000003, std::nullopt},
      {0x86000000, std::nullopt}, {0xDEADBEEF, std::nullopt},   {0xFFFFFFFF, std::nullopt},
      {0x4000000B, "On"},         {0x4000000C, "Off"},          {0x8000003D, "NonCombat"},
      {0x4000003D, std::nullopt}, {0x0000003D, std::nullopt},   {0x8001003D, std::nullopt},
      {0x8080003D, std::nullopt}, {0x80FF003D, std::nullopt},   {0x8100003D, std::nullopt},
  };
  for (const LookupCase& test_case : cases) {
    EXPECT_EQ(motion_command_name(test_case.id), test_case.expected)
        << "id 0x" << std::hex << test_case.id;
  }
}

TEST(MotionCommandName, FindsNothingForTheGapNumbersUnderAnyClassByte) {
  // The counter is wider than a byte on purpose: a std::uint8_t is never above 0xFF, so the loop
  // would not end.
  for (std::uint32_t byte = 0; byte <= 0xFF; ++byte) {
    for (std::uint32_t number = 0x0115; number <= 0x0117; ++number) {
      const std::uint32_t id = (byte << CLASS_BYTE_SHIFT) | number;
      EXPECT_EQ(motion_command_name(id), std::nullopt) << "id 0x" << std::hex << id;
    }
  }
}

// The lookup works at compile time.
static_assert(motion_command_name(0x10000186) == "AttackHigh4");
// A miss is checked as well as a hit, so both ways out of the search are evaluated by the
// compiler, and a wrong answer stops the build.
static_assert(!motion_command_name(0xDEADBEEF).has_value());

// ---- The classification ----

using enum MotionCommandClass;

// Has to match the number of enumerators. It sizes the list of names and bounds the casts from
// number to class below.
constexpr std::size_t CLASS_COUNT = 18;

TEST(MotionCommandClass, DebugNamesAreTheVariantNamesInDeclaredOrder) {
  constexpr std::string_view names[CLASS_COUNT] = {
      "Invalid", "Stance", "Locomotion",   "Turn",         "Jump",       "Stop",
      "HoldKey", "Aim",    "MagicGesture", "Posture",      "StateEmote", "QuickEmote",
      "UiPanel", "Action", "AttackHigh",   "AttackMedium", "AttackLow",  "Misc",
  };
  // Casting 0 to 17 ties each name to its numeric value, so reordering the enumerators fails here
  // even if debug_name still compiles.
  for (std::size_t value = 0; value < CLASS_COUNT; ++value) {
    EXPECT_EQ(debug_name(static_cast<MotionCommandClass>(value)), names[value]);
  }
}

// Tallies the classes of the rows with the given class byte, or of the whole table when `byte` is
// empty.
std::map<MotionCommandClass, std::size_t> classes_of_rows_with_class_byte(
    std::optional<std::uint8_t> byte) {
  std::map<MotionCommandClass, std::size_t> counts;
  for (const MotionCommandName& row : MOTION_COMMAND_NAMES) {
    // An entry is created only when a row falls into the class. A class without rows is absent
    // from the map, so the expected maps leave it out instead of listing a zero.
    if (!byte || class_byte(row.id) == *byte) ++counts[motion_command_class(row.id)];
  }
  return counts;
}

TEST(MotionCommandClass, SortsTheWholeTableIntoTheKnownCounts) {
  // The counts add up to 409. Locomotion's 29 are 26 rows of class byte 0x40, one of 0x44 and two
  // of 0x45.
  const std::map<MotionCommandClass, std::size_t> expected{
      {Invalid, 1},     {Stance, 18},     {Locomotion, 29}, {Turn, 4},          {Jump, 1},
      {Stop, 1},        {HoldKey, 2},     {Aim, 13},        {MagicGesture, 15}, {Posture, 4},
      {StateEmote, 36}, {QuickEmote, 49}, {Action, 67},     {AttackHigh, 22},   {AttackMedium, 22},
      {AttackLow, 22},  {Misc, 103},
  };
  EXPECT_EQ(classes_of_rows_with_class_byte(std::nullopt), expected);
}

// The expected tally for the rows of one class byte.
struct ClassByteCounts {
  std::uint8_t class_byte;
  std::map<MotionCommandClass, std::size_t> counts;
};

TEST(MotionCommandClass, SortsEachClassBytesRowsIntoTheKnownCounts) {
  // Splits the totals above by class byte, so two errors that cancel out in the sum still show.
  // Only 0x10 and 0x40 spread over several classes, because there the name has a say: 67 + 3 * 22
  // = 133 rows and 13 + 15 + 26 = 54 rows.
  const ClassByteCounts cases[] = {
      {0x00, {{Invalid, 1}}},
      {0x08, {{Misc, 5}}},
      {0x09, {{Misc, 83}}},
      {0x0C, {{Misc, 1}}},
      {0x0D, {{Misc, 10}}},
      {0x10, {{Action, 67}, {AttackHigh, 22}, {AttackMedium, 22}, {AttackLow, 22}}},
      {0x12, {{Misc, 3}}},
      {0x13, {{QuickEmote, 49}}},
      {0x20, {{Stop, 1}}},
      {0x25, {{Jump, 1}}},
      {0x40, {{Aim, 13}, {MagicGesture, 15}, {Locomotion, 26}}},
      {0x41, {{Posture, 4}}},
      {0x42, {{Misc, 1}}},
      {0x43, {{StateEmote, 36}}},
      {0x44, {{Locomotion, 1}}},
      {0x45, {{Locomotion, 2}}},
      {0x65, {{Turn, 4}}},
      {0x80, {{Stance, 18}}},
      {0x85, {{HoldKey, 2}}},
  };
  for (const ClassByteCounts& test_case : cases) {
    EXPECT_EQ(classes_of_rows_with_class_byte(test_case.class_byte), test_case.counts)
        << "class byte 0x" << std::hex << unsigned{test_case.class_byte};
  }
}

TEST(MotionCommandClass, AimAndMagicGestureAreTheContiguousRowsOfClassByte0x40) {
  // Runs a little past 0x40000139, the last row of this class byte.
  for (std::uint32_t id = 0x40000000; id <= 0x4000013F; ++id) {
    // Ids without a row are left out because they have no name to judge by; the edge cases below
    // cover one of them, 0x40000115.
    if (!motion_command_name(id)) continue;
    // Derives the class from the id range alone, while the code goes by the name's prefix. The
    // ranges hold 13 and 15 ids, the same as the Aim and MagicGesture counts above.
    const MotionCommandClass expected = id >= 0x4000001E && id <= 0x4000002A   ? Aim
                                        : id >= 0x4000002B && id <= 0x40000039 ? MagicGesture
                                                                               : Locomotion;
    EXPECT_EQ(motion_command_class(id), expected) << "id 0x" << std::hex << id;
  }
}

// One id and the class that the rules must give it.
struct ClassCase {
  std::uint32_t id;
  MotionCommandClass expected;
};

TEST(MotionCommandClass, DecidesTheEdgeCasesByRuleOrder) {
  // Most entries set two rules against each other or leave out one condition of a rule, so
  // changing the order of the rules in motion_command_class or loosening a match changes at least
  // one answer.
  const ClassCase cases[] = {
      {0x00000000, Invalid},  // its own class, although the table names it
      {0x2500003B, Jump},     // the exact id only
      {0x2500003A, Misc},     // other ids of class byte 0x25 go on
      {0x25000000, Misc},
      {0x2000003A, Stop},  // class byte 0x20, named
      {0x20000000, Stop},  // and unnamed
      {0x20FFFFFF, Stop},
      {0x40000004, Locomotion},    // named "Stop", but its class byte decides
      {0x4000002B, MagicGesture},  // "Magic" counts under 0x40 only
      {0x80000049, Stance},        // "Magic" under 0x80
      {0x1000006F, Action},        // "MagicPowerUp01" under 0x10
      {0x4000001E, Aim},           // AimLevel
      {0x4000002A, Aim},           // AimLow90
      {0x40000115, Locomotion},    // 0x40 without a row
      {0x10000115, Action},        // 0x10 without a row
      {0x1000006E, Action},        // SpinAttack: attack word, no height word
      {0x10000185, Action},        // OffhandKick
      {0x1000005E, Action},        // BackhandHigh: height word, no attack word
      {0x1000005F, Action},        // BackhandMed
      {0x10000060, Action},        // BackhandLow
      {0x1000005B, AttackHigh},    // SlashHigh
      {0x10000058, AttackMedium},  // ThrustMed
      {0x1000005D, AttackLow},     // SlashLow
      {0x1000019A, AttackLow},     // OffhandPunchSlowLow
      {0x1000011F, AttackLow},     // DoubleSlashLow
      {0x10000121, AttackHigh},    // DoubleSlashHigh
      {0x0D0000B2, Misc},          // HighAttack: the height rule is for 0x10 alone
      {0x0D0000B3, Misc},          // MediumAttack
      {0x0D0000B4, Misc},          // LowAttack
      {0x90000000, UiPanel},       // UiPanel is class byte 0x90, with or without a row
      {0x900000D6, UiPanel},
      {0x090000D6, Misc},        // AllegiancePanel
      {0x090000DE, Misc},        // InventoryPanel
      {0x44000007, Locomotion},  // RunForward
      {0x44000115, Locomotion},
      {0x45000006, Locomotion},  // WalkBackwards
      {0x65000010, Turn},        // SideStepLeft
      {0x65000115, Turn},
      {0x41000012, Posture},     // Crouch
      {0x430000EA, StateEmote},  // ShakeFistState
      {0x13000079, QuickEmote},  // ShakeFist
      {0x800000E8, Stance},      // BowNoAmmo
      {0x80000115, Stance},
      {0x85000001, HoldKey},  // HoldRun
      {0x85000115, HoldKey},
      {0x420000F9, Misc},  // ATOYOT
      {0xDEADBEEF, Misc},
      {0xFFFFFFFF, Misc},
  };
  for (const ClassCase& test_case : cases) {
    EXPECT_EQ(motion_command_class(test_case.id), test_case.expected)
        << "id 0x" << std::hex << test_case.id;
  }
}

TEST(MotionCommandClass, MatchesClassBytesExactly) {
  // Mostly command numbers that have a row under class byte 0x80, with a gap number and the
  // extremes 0x0000 and 0xFFFF, so a class byte wrongly taken for 0x80 would give itself away.
  const std::uint32_t numbers[] = {0x0000, 0x003C, 0x003D, 0x0040, 0x00E8, 0x0115, 0x013C, 0xFFFF};
  // Covers the class bytes above 0x80, where testing a single bit or a range instead of the whole
  // byte would turn Misc into Stance: 0xC0 has the top bit set but is not 0x80.
  for (std::uint32_t byte = 0x81; byte <= 0xFF; ++byte) {
    // These two have cases of their own in the switch.
    if (byte == 0x85 || byte == 0x90) continue;
    for (const std::uint32_t number : numbers) {
      const std::uint32_t id = (byte << CLASS_BYTE_SHIFT) | number;
      EXPECT_EQ(motion_command_class(id), Misc) << "id 0x" << std::hex << id;
    }
  }
}

// The classification works at compile time.
static_assert(motion_command_class(0x10000187) == AttackMedium);
// This one needs only the class byte, while the assertion before it goes through the name search
// and the height words.
static_assert(motion_command_class(0x8000003D) == Stance);

// ---- The checks ----

// What a check body gives: nothing when it passes, its error or stop message when not.
std::optional<std::string> failure_of(check_runner::CheckBody body) {
  // A check can fail in two ways, by returning an error in its CheckResult or by throwing Stop.
  // Both end up as the same kind of message here.
  try {
    const check_runner::CheckResult result = body();
    if (!result) return result.error();
  } catch (const check_runner::Stop& stop) {
    return stop.message();
  }
  return std::nullopt;
}

TEST(VocabularyChecks, AllPass) {
  // Comparing with nothing, rather than testing a flag, makes a failing assertion print the
  // check's own message.
  EXPECT_EQ(failure_of(tests::table_is_strictly_sorted_for_binary_search), std::nullopt);
  EXPECT_EQ(failure_of(tests::lookup_known_commands), std::nullopt);
  EXPECT_EQ(failure_of(tests::classify_known_commands), std::nullopt);
}

}  // namespace
}  // namespace common::motion_command_names
