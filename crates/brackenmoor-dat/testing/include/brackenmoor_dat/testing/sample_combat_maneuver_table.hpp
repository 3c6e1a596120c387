// A sample combat maneuver table shaped like the portal archive's, for sample
// archives, benchmarks and fuzz seeds. Its stances and motions are the motion
// command vocabulary's own ids.
#pragma once

#include <cstdint>

#include <brackenmoor_dat/file_type/combat_maneuver_table.hpp>

namespace brackenmoor_dat::testing {

// The table stored as COMBAT_MANEUVER_TABLE_ID: rows for thirteen stances, each
// stance's attacks at every height and at one or more minimum skill levels
// drawn from `seed`. Under SwordShieldCombat exactly three Backhand rows, one per
// height, all Slash; Backhand rows under four other stances as well.
file_type::CombatManeuverTable sample_combat_maneuver_table(std::uint64_t seed);

}  // namespace brackenmoor_dat::testing
