// The combat maneuver table's rows compared: which rows count as the same,
// as changed in place, as removed and added, whatever their order; and the
// record differ table that finds the comparison by file id.
#include "maneuver_table_diff.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace brackenmoor_dat::explorer {
namespace {

using file_type::CombatManeuver;
using Kind = ManeuverChangeKind;

// The other stance has the smaller number, so its rows sort ahead of those of STANCE in the
// expected lists.
constexpr std::uint32_t STANCE = 0x80000040;
constexpr std::uint32_t OTHER_STANCE = 0x8000003E;

// Fields are stance, attack height, attack type, minimum skill and motion. These three rows differ
// in height, so no pass can pair one with another, and they sort as HIGH, MEDIUM, LOW.
constexpr CombatManeuver HIGH{STANCE, 1, 0x04, 0, 0x1000005E};
constexpr CombatManeuver MEDIUM{STANCE, 2, 0x04, 25, 0x1000005F};
constexpr CombatManeuver LOW{STANCE, 3, 0x04, 50, 0x10000060};
constexpr CombatManeuver OTHER{OTHER_STANCE, 3, 0x02, 100, 0x10000059};

// The row is taken by value in these helpers, so each gives an altered copy and the shared
// constants stay as they are.
CombatManeuver with_skill(CombatManeuver row, std::uint32_t skill) {
  row.min_skill_level = skill;
  return row;
}

CombatManeuver with_motion(CombatManeuver row, std::uint32_t motion) {
  row.motion = motion;
  return row;
}

CombatManeuver with_attack_type(CombatManeuver row, std::uint32_t attack_type) {
  row.attack_type = attack_type;
  return row;
}

ManeuverChange added(CombatManeuver row) { return {Kind::Added, std::nullopt, row}; }
ManeuverChange removed(CombatManeuver row) { return {Kind::Removed, row, std::nullopt}; }
ManeuverChange changed(CombatManeuver old_row, CombatManeuver new_row) {
  return {Kind::Changed, old_row, new_row};
}

TEST(CompareManeuverRowsTest, PairsRowsChangedInPlaceAndListsTheRestAddedOrRemoved) {
  struct Case {
    std::string name;
    std::vector<CombatManeuver> old_rows;
    std::vector<CombatManeuver> new_rows;
    std::vector<ManeuverChange> expected;
  };
  // The expected changes are compared in order, so they must be written as finish sorts them, not
  // as removed before added. With another attack type the added row comes first, because 0x02 is
  // less than 0x04; with skill and motion both changed the removed row does, because skill 50 is
  // less than 60.
  const Case cases[] = {
      {"the same rows in another order", {HIGH, MEDIUM, LOW}, {LOW, HIGH, MEDIUM}, {}},
      {"a row added and one removed",
       {HIGH, OTHER},
       {HIGH, MEDIUM},
       {removed(OTHER), added(MEDIUM)}},
      {"a minimum skill changed",
       {HIGH, MEDIUM},
       {HIGH, with_skill(MEDIUM, 30)},
       {changed(MEDIUM, with_skill(MEDIUM, 30))}},
      {"a motion changed",
       {LOW},
       {with_motion(LOW, 0x10000061)},
       {changed(LOW, with_motion(LOW, 0x10000061))}},
      {"both changed: another row",
       {LOW},
       {with_motion(with_skill(LOW, 60), 0x10000061)},
       {removed(LOW), added(with_motion(with_skill(LOW, 60), 0x10000061))}},
      {"another attack type: another row",
       {LOW},
       {with_attack_type(LOW, 0x02)},
       {added(with_attack_type(LOW, 0x02)), removed(LOW)}},
      {"a repeated row kept once", {HIGH, HIGH, MEDIUM}, {MEDIUM, HIGH}, {removed(HIGH)}},
      {"the same motion is paired before the same skill",
       // The new row has LOW's motion and the skill of another row at LOW's
       // height: it is LOW with its skill changed, and the other is removed.
       {LOW, with_motion(with_skill(LOW, 25), 0x10000061)},
       {with_skill(LOW, 25)},
       {changed(LOW, with_skill(LOW, 25)), removed(with_motion(with_skill(LOW, 25), 0x10000061))}},
      {"everything added", {}, {MEDIUM, HIGH}, {added(HIGH), added(MEDIUM)}},
  };
  for (const Case& test_case : cases) {
    // Names the case in a failure message, as all cases share the one expectation below; that
    // expectation does not stop the loop, so the later cases still run.
    SCOPED_TRACE(test_case.name);
    EXPECT_EQ(compare_maneuver_rows(test_case.old_rows, test_case.new_rows), test_case.expected);
  }
}

TEST(RecordDifferTest, TheCombatManeuverTableIsComparedByItsFileId) {
  const RecordDiffer* differ = find_record_differ(file_type::COMBAT_MANEUVER_TABLE_ID);
  // Stops the test on a null result, which the next line would dereference.
  ASSERT_NE(differ, nullptr);
  EXPECT_EQ(differ->name, "combat maneuver table");
  // The id just after the table's finds nothing, which shows that the lookup does not take in
  // neighbouring ids.
  EXPECT_EQ(find_record_differ(file_type::COMBAT_MANEUVER_TABLE_ID + 1), nullptr);
  EXPECT_EQ(find_record_differ(0x06000000), nullptr);
}

}  // namespace
}  // namespace brackenmoor_dat::explorer
