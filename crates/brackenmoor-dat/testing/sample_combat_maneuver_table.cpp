/*
 * Builds a combat maneuver table whose shape is fixed and whose minimum skill levels depend on the
 * seed. Constant tables say which attack families each stance has and at which of its three skill
 * levels. The builder walks the stances in order, draws the levels for each, and expands every
 * attack into one row per level and height. Motion ids are looked up by name at compile time, so a
 * misspelt name stops the build.
 */
#include <brackenmoor_dat/testing/sample_combat_maneuver_table.hpp>

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include <brackenmoor_dat/testing/prng.hpp>

#include "common/motion_command_names.hpp"

namespace brackenmoor_dat::testing {
namespace {

using file_type::CombatManeuver;

// The id of the vocabulary's motion command named `name`; a name the
// vocabulary lacks does not compile.
consteval std::uint32_t motion(std::string_view name) {
  // A linear scan is fine here, as it runs only in the compiler. The first row with the name wins.
  for (const auto& row : common::motion_command_names::MOTION_COMMAND_NAMES) {
    if (row.name == name) return row.id;
  }
  // A throw cannot be part of a constant expression, so reaching this line is a compile error and
  // never an exception at run time.
  throw "the motion command vocabulary has no such name";
}

// The sample's attack type codes. Slash is the code the audit checks for; the
// others are this sample's own.
constexpr std::uint32_t PUNCH = 0x0001;
constexpr std::uint32_t THRUST = 0x0002;
// Taken from the library's constant so that the Slash and Backhand rows carry the very code the
// audit looks for.
constexpr std::uint32_t SLASH = file_type::ATTACK_TYPE_SLASH;
constexpr std::uint32_t OFFHAND_PUNCH = 0x0010;
constexpr std::uint32_t DOUBLE_SLASH = 0x0020;
constexpr std::uint32_t TRIPLE_SLASH = 0x0040;
constexpr std::uint32_t DOUBLE_THRUST = 0x0080;
constexpr std::uint32_t TRIPLE_THRUST = 0x0100;
constexpr std::uint32_t OFFHAND_THRUST = 0x0200;
constexpr std::uint32_t OFFHAND_SLASH = 0x0400;
constexpr std::uint32_t MISSILE = 0x8000;

// One attack with a motion for each height: high, medium, low.
struct AttackFamily {
  std::uint32_t attack_type;
  // Must follow the order of FAMILY_HEIGHTS, because one index picks both the height and the
  // motion of a row.
  std::array<std::uint32_t, 3> motions;
};

// The attack heights of AttackFamily::motions, in order.
constexpr std::array<std::uint32_t, 3> FAMILY_HEIGHTS{
    file_type::ATTACK_HEIGHT_HIGH, file_type::ATTACK_HEIGHT_MEDIUM, file_type::ATTACK_HEIGHT_LOW};

constexpr AttackFamily PUNCH_FAST{
    PUNCH, {motion("PunchFastHigh"), motion("PunchFastMed"), motion("PunchFastLow")}};
constexpr AttackFamily PUNCH_SLOW{
    PUNCH, {motion("PunchSlowHigh"), motion("PunchSlowMed"), motion("PunchSlowLow")}};
constexpr AttackFamily OFFHAND_PUNCH_FAST{
    OFFHAND_PUNCH,
    {motion("OffhandPunchFastHigh"), motion("OffhandPunchFastMed"), motion("OffhandPunchFastLow")}};
constexpr AttackFamily THRUSTS{THRUST,
                               {motion("ThrustHigh"), motion("ThrustMed"), motion("ThrustLow")}};
constexpr AttackFamily SLASHES{SLASH,
                               {motion("SlashHigh"), motion("SlashMed"), motion("SlashLow")}};
// Shares its attack type with SLASHES, so only the motion tells a Backhand row from a Slash row.
constexpr AttackFamily BACKHANDS{
    SLASH, {motion("BackhandHigh"), motion("BackhandMed"), motion("BackhandLow")}};
constexpr AttackFamily DOUBLE_SLASHES{
    DOUBLE_SLASH, {motion("DoubleSlashHigh"), motion("DoubleSlashMed"), motion("DoubleSlashLow")}};
constexpr AttackFamily TRIPLE_SLASHES{
    TRIPLE_SLASH, {motion("TripleSlashHigh"), motion("TripleSlashMed"), motion("TripleSlashLow")}};
constexpr AttackFamily DOUBLE_THRUSTS{
    DOUBLE_THRUST,
    {motion("DoubleThrustHigh"), motion("DoubleThrustMed"), motion("DoubleThrustLow")}};
constexpr AttackFamily TRIPLE_THRUSTS{
    TRIPLE_THRUST,
    {motion("TripleThrustHigh"), motion("TripleThrustMed"), motion("TripleThrustLow")}};
constexpr AttackFamily OFFHAND_THRUSTS{
    OFFHAND_THRUST,
    {motion("OffhandThrustHigh"), motion("OffhandThrustMed"), motion("OffhandThrustLow")}};
constexpr AttackFamily OFFHAND_SLASHES{
    OFFHAND_SLASH,
    {motion("OffhandSlashHigh"), motion("OffhandSlashMed"), motion("OffhandSlashLow")}};
// These motion names carry numbers instead of heights; their position alone assigns 1 to high, 2
// to medium and 3 to low.
constexpr AttackFamily MISSILES{
    MISSILE, {motion("MissileAttack1"), motion("MissileAttack2"), motion("MissileAttack3")}};
// Reuses the PUNCH code, so these rows differ from the punch families by motion and not by attack
// type.
constexpr AttackFamily CREATURE_ATTACKS{
    PUNCH, {motion("AttackHigh1"), motion("AttackMed1"), motion("AttackLow1")}};

// Each stance draws three ascending minimum skill levels; an attack of the
// stance has rows at `level_count` of them, starting with `first_level`.
constexpr std::size_t SKILL_LEVELS = 3;
// An entry yields level_count times three rows, one for each height. {&DOUBLE_THRUSTS, 1, 2} uses
// levels 1 and 2 and so gives six rows.
struct StanceAttack {
  // Points to a family shared between stances. The families are namespace-scope constants, so the
  // pointer stays valid for the whole run.
  const AttackFamily* family;
  // first_level + level_count must not exceed SKILL_LEVELS, or the builder would index past the
  // end of the drawn levels. Nothing checks this at compile time.
  std::size_t first_level;
  std::size_t level_count;
};

// Ties a stance's motion id to its attacks. The span only refers to one of the constant arrays
// below, which lets several stances use the same array.
struct Stance {
  std::uint32_t style;
  std::span<const StanceAttack> attacks;
};

// The level counts add up to 6, so this stance has 18 rows.
constexpr StanceAttack HAND_ATTACKS[] = {{&PUNCH_FAST, 0, 2},
                                         {&PUNCH_SLOW, 0, 1},
                                         {&OFFHAND_PUNCH_FAST, 1, 2},
                                         {&CREATURE_ATTACKS, 2, 1}};
constexpr StanceAttack SWORD_ATTACKS[] = {{&THRUSTS, 0, 2},        {&SLASHES, 0, 2},
                                          {&BACKHANDS, 0, 2},      {&DOUBLE_SLASHES, 1, 1},
                                          {&TRIPLE_SLASHES, 2, 1}, {&DOUBLE_THRUSTS, 1, 1},
                                          {&TRIPLE_THRUSTS, 2, 1}};
// Backhand at one level only: the stance has exactly three Backhand rows.
constexpr StanceAttack SWORD_SHIELD_ATTACKS[] = {{&THRUSTS, 0, 2},        {&SLASHES, 0, 2},
                                                 {&BACKHANDS, 1, 1},      {&DOUBLE_SLASHES, 1, 1},
                                                 {&TRIPLE_SLASHES, 2, 1}, {&DOUBLE_THRUSTS, 1, 1},
                                                 {&TRIPLE_THRUSTS, 2, 1}};
constexpr StanceAttack TWO_HANDED_SWORD_ATTACKS[] = {
    {&SLASHES, 0, 3}, {&BACKHANDS, 0, 1}, {&DOUBLE_SLASHES, 1, 1}, {&TRIPLE_SLASHES, 2, 1}};
constexpr StanceAttack TWO_HANDED_STAFF_ATTACKS[] = {
    {&THRUSTS, 0, 2}, {&SLASHES, 0, 1}, {&DOUBLE_THRUSTS, 1, 2}};
// The largest set: its level counts add up to 17, which makes 51 rows.
constexpr StanceAttack DUAL_WIELD_ATTACKS[] = {
    {&THRUSTS, 0, 2},         {&SLASHES, 0, 2},         {&BACKHANDS, 0, 3},
    {&OFFHAND_THRUSTS, 0, 2}, {&OFFHAND_SLASHES, 0, 2}, {&DOUBLE_SLASHES, 1, 2},
    {&TRIPLE_SLASHES, 2, 1},  {&DOUBLE_THRUSTS, 1, 2},  {&TRIPLE_THRUSTS, 2, 1}};
constexpr StanceAttack THROWN_SHIELD_ATTACKS[] = {{&BACKHANDS, 0, 1}, {&MISSILES, 0, 2}};
// Shared by six stances. Each still draws its own skill levels, so their rows differ in more than
// the style.
constexpr StanceAttack MISSILE_ATTACKS[] = {{&MISSILES, 0, 3}};

// The stances in ascending id order.
constexpr Stance STANCES[] = {
    {motion("HandCombat"), HAND_ATTACKS},
    {motion("SwordCombat"), SWORD_ATTACKS},
    {motion("BowCombat"), MISSILE_ATTACKS},
    {motion("SwordShieldCombat"), SWORD_SHIELD_ATTACKS},
    {motion("CrossbowCombat"), MISSILE_ATTACKS},
    {motion("SlingCombat"), MISSILE_ATTACKS},
    {motion("TwoHandedSwordCombat"), TWO_HANDED_SWORD_ATTACKS},
    {motion("TwoHandedStaffCombat"), TWO_HANDED_STAFF_ATTACKS},
    {motion("DualWieldCombat"), DUAL_WIELD_ATTACKS},
    {motion("ThrownWeaponCombat"), MISSILE_ATTACKS},
    {motion("BowNoAmmo"), MISSILE_ATTACKS},
    {motion("AtlatlCombat"), MISSILE_ATTACKS},
    {motion("ThrownShieldCombat"), THROWN_SHIELD_ATTACKS},
};

// Three ascending minimum skill levels for one stance.
std::array<std::uint32_t, SKILL_LEVELS> draw_skill_levels(Prng& prng) {
  // Each later level adds a fixed gap to the one before, which keeps the three strictly ascending
  // whatever is drawn. The first is 0 to 15, the second 25 to 120 above it and the third 50 to 195
  // above that, all in steps of 5.
  std::array<std::uint32_t, SKILL_LEVELS> levels{};
  levels[0] = static_cast<std::uint32_t>(prng.below(4) * 5);
  levels[1] = levels[0] + 25 + static_cast<std::uint32_t>(prng.below(20) * 5);
  levels[2] = levels[1] + 50 + static_cast<std::uint32_t>(prng.below(30) * 5);
  return levels;
}

}  // namespace

// Rows come out grouped by stance, then attack, level and height. The present tables give 222 rows
// for any seed.
file_type::CombatManeuverTable sample_combat_maneuver_table(std::uint64_t seed) {
  Prng prng(seed);
  file_type::CombatManeuverTable table{.id = file_type::COMBAT_MANEUVER_TABLE_ID,
                                       .combat_maneuvers = {}};
  for (const Stance& stance : STANCES) {
    // Drawn once per stance, before its rows. Adding or moving a stance therefore changes the
    // levels of those after it, while editing a stance's attacks changes no draw.
    const std::array<std::uint32_t, SKILL_LEVELS> levels = draw_skill_levels(prng);
    for (const StanceAttack& attack : stance.attacks) {
      for (std::size_t level = attack.first_level; level < attack.first_level + attack.level_count;
           ++level) {
        for (std::size_t height = 0; height < FAMILY_HEIGHTS.size(); ++height) {
          table.combat_maneuvers.push_back(CombatManeuver{
              .style = stance.style,
              .attack_height = FAMILY_HEIGHTS[height],
              .attack_type = attack.family->attack_type,
              .min_skill_level = levels[level],
              .motion = attack.family->motions[height],
          });
        }
      }
    }
  }
  return table;
}

}  // namespace brackenmoor_dat::testing
