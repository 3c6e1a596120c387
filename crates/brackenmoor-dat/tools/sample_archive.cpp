#include "sample_archive.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include <brackenmoor_dat/coding.hpp>
#include <brackenmoor_dat/testing/prng.hpp>

#include "common/motion_command_names.hpp"

namespace brackenmoor_dat::tools {
namespace {

using file_type::CombatManeuver;
using testing::Prng;
using testing::Storage;

// The id of the vocabulary's motion command named `name`; a name the
// vocabulary lacks does not compile.
consteval std::uint32_t motion(std::string_view name) {
  for (const auto& row : common::motion_command_names::MOTION_COMMAND_NAMES) {
    if (row.name == name) return row.id;
  }
  throw "the motion command vocabulary has no such name";
}

// The sample's attack type codes. Slash is the code the audit checks for; the
// others are this sample's own.
constexpr std::uint32_t PUNCH = 0x0001;
constexpr std::uint32_t THRUST = 0x0002;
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
  std::array<std::uint32_t, 3> motions;
};

// The attack heights of AttackFamily::motions, in order.
constexpr std::array<std::uint32_t, 3> FAMILY_HEIGHTS{file_type::ATTACK_HEIGHT_HIGH, file_type::ATTACK_HEIGHT_MEDIUM,
                                                      file_type::ATTACK_HEIGHT_LOW};

constexpr AttackFamily PUNCH_FAST{PUNCH, {motion("PunchFastHigh"), motion("PunchFastMed"), motion("PunchFastLow")}};
constexpr AttackFamily PUNCH_SLOW{PUNCH, {motion("PunchSlowHigh"), motion("PunchSlowMed"), motion("PunchSlowLow")}};
constexpr AttackFamily OFFHAND_PUNCH_FAST{
    OFFHAND_PUNCH, {motion("OffhandPunchFastHigh"), motion("OffhandPunchFastMed"), motion("OffhandPunchFastLow")}};
constexpr AttackFamily THRUSTS{THRUST, {motion("ThrustHigh"), motion("ThrustMed"), motion("ThrustLow")}};
constexpr AttackFamily SLASHES{SLASH, {motion("SlashHigh"), motion("SlashMed"), motion("SlashLow")}};
constexpr AttackFamily BACKHANDS{SLASH, {motion("BackhandHigh"), motion("BackhandMed"), motion("BackhandLow")}};
constexpr AttackFamily DOUBLE_SLASHES{DOUBLE_SLASH,
                                      {motion("DoubleSlashHigh"), motion("DoubleSlashMed"), motion("DoubleSlashLow")}};
constexpr AttackFamily TRIPLE_SLASHES{TRIPLE_SLASH,
                                      {motion("TripleSlashHigh"), motion("TripleSlashMed"), motion("TripleSlashLow")}};
constexpr AttackFamily DOUBLE_THRUSTS{
    DOUBLE_THRUST, {motion("DoubleThrustHigh"), motion("DoubleThrustMed"), motion("DoubleThrustLow")}};
constexpr AttackFamily TRIPLE_THRUSTS{
    TRIPLE_THRUST, {motion("TripleThrustHigh"), motion("TripleThrustMed"), motion("TripleThrustLow")}};
constexpr AttackFamily OFFHAND_THRUSTS{
    OFFHAND_THRUST, {motion("OffhandThrustHigh"), motion("OffhandThrustMed"), motion("OffhandThrustLow")}};
constexpr AttackFamily OFFHAND_SLASHES{
    OFFHAND_SLASH, {motion("OffhandSlashHigh"), motion("OffhandSlashMed"), motion("OffhandSlashLow")}};
constexpr AttackFamily MISSILES{MISSILE,
                                {motion("MissileAttack1"), motion("MissileAttack2"), motion("MissileAttack3")}};
constexpr AttackFamily CREATURE_ATTACKS{PUNCH, {motion("AttackHigh1"), motion("AttackMed1"), motion("AttackLow1")}};

// Each stance draws three ascending minimum skill levels; an attack of the
// stance has rows at `level_count` of them, starting with `first_level`.
constexpr std::size_t SKILL_LEVELS = 3;
struct StanceAttack {
  const AttackFamily* family;
  std::size_t first_level;
  std::size_t level_count;
};

struct Stance {
  std::uint32_t style;
  std::span<const StanceAttack> attacks;
};

constexpr StanceAttack HAND_ATTACKS[] = {
    {&PUNCH_FAST, 0, 2}, {&PUNCH_SLOW, 0, 1}, {&OFFHAND_PUNCH_FAST, 1, 2}, {&CREATURE_ATTACKS, 2, 1}};
constexpr StanceAttack SWORD_ATTACKS[] = {{&THRUSTS, 0, 2},        {&SLASHES, 0, 2},        {&BACKHANDS, 0, 2},
                                          {&DOUBLE_SLASHES, 1, 1}, {&TRIPLE_SLASHES, 2, 1}, {&DOUBLE_THRUSTS, 1, 1},
                                          {&TRIPLE_THRUSTS, 2, 1}};
// Backhand at one level only: the stance has exactly three Backhand rows.
constexpr StanceAttack SWORD_SHIELD_ATTACKS[] = {
    {&THRUSTS, 0, 2},        {&SLASHES, 0, 2},        {&BACKHANDS, 1, 1},     {&DOUBLE_SLASHES, 1, 1},
    {&TRIPLE_SLASHES, 2, 1}, {&DOUBLE_THRUSTS, 1, 1}, {&TRIPLE_THRUSTS, 2, 1}};
constexpr StanceAttack TWO_HANDED_SWORD_ATTACKS[] = {
    {&SLASHES, 0, 3}, {&BACKHANDS, 0, 1}, {&DOUBLE_SLASHES, 1, 1}, {&TRIPLE_SLASHES, 2, 1}};
constexpr StanceAttack TWO_HANDED_STAFF_ATTACKS[] = {{&THRUSTS, 0, 2}, {&SLASHES, 0, 1}, {&DOUBLE_THRUSTS, 1, 2}};
constexpr StanceAttack DUAL_WIELD_ATTACKS[] = {
    {&THRUSTS, 0, 2},         {&SLASHES, 0, 2},         {&BACKHANDS, 0, 3},
    {&OFFHAND_THRUSTS, 0, 2}, {&OFFHAND_SLASHES, 0, 2}, {&DOUBLE_SLASHES, 1, 2},
    {&TRIPLE_SLASHES, 2, 1},  {&DOUBLE_THRUSTS, 1, 2},  {&TRIPLE_THRUSTS, 2, 1}};
constexpr StanceAttack THROWN_SHIELD_ATTACKS[] = {{&BACKHANDS, 0, 1}, {&MISSILES, 0, 2}};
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
  std::array<std::uint32_t, SKILL_LEVELS> levels{};
  levels[0] = static_cast<std::uint32_t>(prng.below(4) * 5);
  levels[1] = levels[0] + 25 + static_cast<std::uint32_t>(prng.below(20) * 5);
  levels[2] = levels[1] + 50 + static_cast<std::uint32_t>(prng.below(30) * 5);
  return levels;
}

// How a group of files is filled.
enum class Content {
  Noise,    // random bytes, which do not compress
  Records,  // 16-byte records that differ little, which compress well
};

// Files whose ids share a prefix (the top byte), with sizes in [smallest, largest].
struct FileGroup {
  std::uint32_t id_prefix;
  std::size_t count;
  std::size_t smallest;
  std::size_t largest;
  Content content;
};

constexpr FileGroup FILE_GROUPS[] = {
    {0x01000000, 900, 120, 6000, Content::Records},  {0x02000000, 300, 60, 1800, Content::Records},
    {0x03000000, 500, 800, 9000, Content::Records},  {0x04000000, 80, 2052, 2052, Content::Noise},
    {0x05000000, 400, 24, 160, Content::Records},    {0x06000000, 300, 1024, 24000, Content::Noise},
    {0x08000000, 300, 16, 96, Content::Records},     {0x0A000000, 120, 2000, 20000, Content::Noise},
    {0x0D000000, 150, 400, 12000, Content::Records}, {0x0E000000, 40, 100, 4000, Content::Records},
    {0x0F000000, 200, 60, 800, Content::Records},
};

// Length of one record of Content::Records: four 4-byte integers.
constexpr std::size_t RECORD_SIZE = 16;
// The sample's blocks: 1024 bytes, the 4-byte link included.
constexpr std::uint32_t SAMPLE_BLOCK_SIZE = 1024;
// Entries per directory node: few enough that the sample's files need a tree
// four levels deep.
constexpr std::size_t SAMPLE_ENTRIES_PER_NODE = 12;

std::vector<std::uint8_t> file_contents(Prng& prng, const FileGroup& group, std::uint32_t id) {
  const std::size_t size = group.smallest + static_cast<std::size_t>(prng.below(group.largest - group.smallest + 1));
  std::vector<std::uint8_t> bytes(size);
  if (group.content == Content::Noise) {
    for (std::size_t offset = 0; offset < size; offset += 8) {
      const std::uint64_t word = prng.next();
      for (std::size_t byte = 0; byte < 8 && offset + byte < size; ++byte) {
        bytes[offset + byte] = static_cast<std::uint8_t>(word >> (8 * byte));
      }
    }
    return bytes;
  }
  const auto step = static_cast<std::uint32_t>(1 + prng.below(16));
  std::array<std::uint8_t, RECORD_SIZE> record{};
  for (std::size_t offset = 0; offset < size; offset += RECORD_SIZE) {
    const auto index = static_cast<std::uint32_t>(offset / RECORD_SIZE);
    const std::uint32_t fields[] = {index, id, static_cast<std::uint32_t>(prng.below(64)), index * step};
    for (std::size_t field = 0; field < 4; ++field) {
      encode_fixed32(std::span<std::uint8_t, 4>(record.data() + 4 * field, 4), fields[field]);
    }
    const std::size_t length = std::min(RECORD_SIZE, size - offset);
    std::copy_n(record.begin(), length, bytes.begin() + static_cast<std::ptrdiff_t>(offset));
  }
  return bytes;
}

}  // namespace

file_type::CombatManeuverTable sample_combat_maneuver_table(std::uint64_t seed) {
  Prng prng(seed);
  file_type::CombatManeuverTable table{.id = file_type::COMBAT_MANEUVER_TABLE_ID, .combat_maneuvers = {}};
  for (const Stance& stance : STANCES) {
    const std::array<std::uint32_t, SKILL_LEVELS> levels = draw_skill_levels(prng);
    for (const StanceAttack& attack : stance.attacks) {
      for (std::size_t level = attack.first_level; level < attack.first_level + attack.level_count; ++level) {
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

testing::ArchiveBuilder sample_archive_builder(std::uint64_t seed) {
  testing::ArchiveBuilder builder(
      {.block_size = SAMPLE_BLOCK_SIZE, .entries_per_node = SAMPLE_ENTRIES_PER_NODE, .shuffle_seed = seed});
  Prng prng(seed);
  for (const FileGroup& group : FILE_GROUPS) {
    std::uint32_t number = 0;
    for (std::size_t file = 0; file < group.count; ++file) {
      number += 1 + static_cast<std::uint32_t>(prng.below(3));
      const std::uint32_t id = group.id_prefix | number;
      std::vector<std::uint8_t> contents = file_contents(prng, group, id);
      const bool compressed = group.content == Content::Records && prng.below(2) == 0;
      builder.add_file(id, std::move(contents), compressed ? Storage::Compressed : Storage::Plain);
    }
  }
  builder.add_file(file_type::COMBAT_MANEUVER_TABLE_ID,
                   file_type::encode_combat_maneuver_table(sample_combat_maneuver_table(seed)), Storage::Compressed);
  return builder;
}

}  // namespace brackenmoor_dat::tools
