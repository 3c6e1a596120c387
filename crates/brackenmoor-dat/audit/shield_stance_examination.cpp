/*
 * Sorts combat maneuver rows in one pass and turns the result into a printable report.
 * examine_shield_stance narrows the rows twice, first by stance and then by motion name, and
 * findings_text formats what was collected, reaching the table again just through the stored row
 * references. Those references tie the two steps together: the rows passed to the first must still
 * exist when the second runs.
 */
#include "shield_stance_examination.hpp"

#include <iterator>

#include <fmt/format.h>

namespace shield_stance_examination {

namespace file_type = brackenmoor_dat::file_type;

// Checked when compiling, so a vocabulary in which one of these ids lost its Backhand name stops
// the build instead of silently emptying the Backhand findings.
static_assert(is_backhand_motion(0x1000005E) && is_backhand_motion(0x1000005F) &&
                  is_backhand_motion(0x10000060),
              "BackhandHigh, BackhandMed and BackhandLow are the vocabulary's Backhand motions");

std::string motion_label(std::uint32_t motion) {
  if (const auto name = common::motion_command_names::motion_command_name(motion)) {
    return fmt::format("{} (0x{:08X})", *name, motion);
  }
  return fmt::format("0x{:08X}", motion);
}

ShieldStanceFindings examine_shield_stance(std::span<const file_type::CombatManeuver> rows) {
  ShieldStanceFindings findings;
  for (const file_type::CombatManeuver& row : rows) {
    if (row.style != SHIELD_STANCE) continue;
    // row is bound by reference to the caller's element; iterating by value would leave this
    // reference pointing at a dead copy.
    findings.shield_rows.emplace_back(row);
    findings.unique_motions.insert(row.motion);
    if (!is_backhand_motion(row.motion)) continue;
    findings.backhand_rows.emplace_back(row);
    findings.backhand_heights.insert(row.attack_height);
  }
  return findings;
}

std::string findings_text(const ShieldStanceFindings& findings, std::uint32_t table_file_id) {
  std::string text;
  auto out = std::back_inserter(text);
  fmt::format_to(
      out, "Shield stance has {} maneuvers; {} unique motions; Backhand* motions found: {}\n",
      findings.shield_rows.size(), findings.unique_motions.size(), findings.backhand_rows.size());
  fmt::format_to(out, "\nUnique motions in SwordShieldCombat rows:\n");
  for (const std::uint32_t motion : findings.unique_motions) {
    fmt::format_to(out, "  - {}\n", motion_label(motion));
  }
  fmt::format_to(out,
                 "\nWiki-vs-data finding: lorewell Combat page omits Backhand under "
                 "SwordShieldCombat, but retail CMT 0x{:08X} contains {} Backhand* row(s):\n",
                 table_file_id, findings.backhand_rows.size());
  for (const file_type::CombatManeuver& row : findings.backhand_rows) {
    fmt::format_to(out, "  stance=0x{:08X} height={} type=0x{:04X} min_skill={} motion={}\n",
                   row.style, file_type::attack_height_name(row.attack_height), row.attack_type,
                   row.min_skill_level, motion_label(row.motion));
  }
  return text;
}

}  // namespace shield_stance_examination
