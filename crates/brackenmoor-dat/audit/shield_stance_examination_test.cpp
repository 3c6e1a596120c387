/*
 * Checks the stance examination on small hand-built tables, partly at compile time through
 * static_assert and partly in tests that run. Each row is written as style, attack height, attack
 * type, minimum skill and motion, so the position of a number decides what it means. Two orders
 * are expected of the results: sets come out ascending, while row lists keep table order.
 */
#include "shield_stance_examination.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace shield_stance_examination {
namespace {

using brackenmoor_dat::file_type::CombatManeuver;

constexpr std::uint32_t SWORD_COMBAT = 0x8000003E;
constexpr std::uint32_t SLASH_MED = 0x1000005C;
constexpr std::uint32_t BACKHAND_HIGH = 0x1000005E;
constexpr std::uint32_t BACKHAND_LOW = 0x10000060;
// Shares its low byte with BACKHAND_HIGH but lacks the high bits, so a lookup that ignored the
// upper part of the id would wrongly name it.
constexpr std::uint32_t UNNAMED = 0x0000005E;

// The motions of `rows`, in order.
std::vector<std::uint32_t> motions_of(const RowReferences& rows) {
  std::vector<std::uint32_t> motions;
  for (const CombatManeuver& row : rows) motions.push_back(row.motion);
  return motions;
}

static_assert(contains_ignoring_ascii_case("BackhandHigh", "backhand"));
static_assert(contains_ignoring_ascii_case("OffhandBACKHAND", "backhand"));
// One letter short of the key, so this also exercises the length bound: with 7 characters against
// 8 the search loop does not run at all.
static_assert(!contains_ignoring_ascii_case("Backhan", "backhand"));
static_assert(!is_backhand_motion(UNNAMED), "a motion without a name is never a Backhand motion");

TEST(ShieldStanceExamination, SelectsTheStancesRowsAndItsBackhandRowsInTableOrder) {
  const std::vector<CombatManeuver> rows{
      {SWORD_COMBAT, 1, 4, 0, BACKHAND_HIGH},   // another stance: not examined
      {SHIELD_STANCE, 3, 4, 25, BACKHAND_LOW},  // Backhand
      {SHIELD_STANCE, 2, 4, 0, SLASH_MED},
      {SHIELD_STANCE, 1, 4, 25, BACKHAND_HIGH},  // Backhand
      {SHIELD_STANCE, 2, 2, 5, SLASH_MED},       // a motion used twice
      {SHIELD_STANCE, 1, 2, 0, UNNAMED},         // no name: never a Backhand
  };
  const ShieldStanceFindings findings = examine_shield_stance(rows);
  ASSERT_EQ(findings.shield_rows.size(), 5U);
  EXPECT_EQ(&findings.shield_rows.front().get(), &rows[1]) << "rows are referred to, not copied";
  EXPECT_EQ(findings.unique_motions,
            (std::set<std::uint32_t>{UNNAMED, SLASH_MED, BACKHAND_HIGH, BACKHAND_LOW}));
  EXPECT_EQ(motions_of(findings.backhand_rows),
            (std::vector<std::uint32_t>{BACKHAND_LOW, BACKHAND_HIGH}));
  // Height 3 comes first in the table, yet the set holds 1 before 3; height 2 occurs in the stance
  // only with SLASH_MED and so stays out.
  EXPECT_EQ(findings.backhand_heights, (std::set<std::uint32_t>{1, 3}));
}

TEST(ShieldStanceExamination, FindsNothingWithoutTheStance) {
  const std::vector<CombatManeuver> rows{{SWORD_COMBAT, 1, 4, 0, BACKHAND_HIGH}};
  const ShieldStanceFindings findings = examine_shield_stance(rows);
  EXPECT_TRUE(findings.shield_rows.empty());
  EXPECT_TRUE(findings.unique_motions.empty());
  EXPECT_TRUE(findings.backhand_rows.empty());
  EXPECT_TRUE(findings.backhand_heights.empty());
}

TEST(ShieldStanceExamination, LabelsNamedMotionsWithTheirIdAndOthersWithTheIdAlone) {
  EXPECT_EQ(motion_label(BACKHAND_HIGH), "BackhandHigh (0x1000005E)");
  EXPECT_EQ(motion_label(UNNAMED), "0x0000005E");
}

TEST(ShieldStanceExamination, FindingsTextListsMotionsAscendingAndBackhandRowsInTableOrder) {
  // Height 7 has no name, which makes the report print Unknown, and the unnamed motion is listed
  // first because 0x0000005E is below 0x10000060, although its row comes second.
  const std::vector<CombatManeuver> rows{
      {SHIELD_STANCE, 7, 4, 25, BACKHAND_LOW},
      {SHIELD_STANCE, 1, 2, 0, UNNAMED},
  };
  EXPECT_EQ(
      findings_text(examine_shield_stance(rows), 0x30000000),
      "Shield stance has 2 maneuvers; 2 unique motions; Backhand* motions found: 1\n"
      "\n"
      "Unique motions in SwordShieldCombat rows:\n"
      "  - 0x0000005E\n"
      "  - BackhandLow (0x10000060)\n"
      "\n"
      "Wiki-vs-data finding: lorewell Combat page omits Backhand under SwordShieldCombat, but "
      "retail CMT 0x30000000 contains 1 Backhand* row(s):\n"
      "  stance=0x80000040 height=Unknown type=0x0004 min_skill=25 motion=BackhandLow (0x10000060)\n");
}

}  // namespace
}  // namespace shield_stance_examination
