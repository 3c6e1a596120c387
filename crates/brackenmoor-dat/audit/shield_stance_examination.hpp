// The shield stance examination: what the audit finds in the rows of a combat
// maneuver table about the sword-and-shield stance and its Backhand rows, and
// the text in which it shows those findings. Pure: rows in, findings out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <brackenmoor_dat/file_type/combat_maneuver_table.hpp>

#include "common/motion_command_names.hpp"

namespace shield_stance_examination {

// The `style` of the rows under the sword-and-shield stance.
inline constexpr std::uint32_t SHIELD_STANCE = 0x80000040;
static_assert(common::motion_command_names::motion_command_name(SHIELD_STANCE) ==
              "SwordShieldCombat");
// A motion is a Backhand motion when its name holds this text, ASCII case aside.
inline constexpr std::string_view BACKHAND_KEY = "backhand";

// True when `text`, with the ASCII letters A to Z taken as a to z, contains
// `lower_case_key` (which must hold no upper-case ASCII letter).
constexpr bool contains_ignoring_ascii_case(std::string_view text,
                                            std::string_view lower_case_key) noexcept {
  const auto lower = [](char letter) {
    return letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
  };
  for (std::size_t start = 0; start + lower_case_key.size() <= text.size(); ++start) {
    std::size_t matched = 0;
    while (matched < lower_case_key.size() &&
           lower(text[start + matched]) == lower_case_key[matched]) {
      ++matched;
    }
    if (matched == lower_case_key.size()) return true;
  }
  return false;
}

// True when the motion command `motion` has a name and that name contains the
// Backhand key without regard to ASCII case. A motion without a name never is.
constexpr bool is_backhand_motion(std::uint32_t motion) noexcept {
  const std::optional<std::string_view> name =
      common::motion_command_names::motion_command_name(motion);
  return name.has_value() && contains_ignoring_ascii_case(*name, BACKHAND_KEY);
}

// The text that stands for a motion command id in the findings: "Name (0x1000005E)"
// when the vocabulary names it, else the id alone, "0x1000FFFF".
std::string motion_label(std::uint32_t motion);

// Rows of the examined table, in table order; they point into the table.
using RowReferences =
    std::vector<std::reference_wrapper<const brackenmoor_dat::file_type::CombatManeuver>>;

// What the examination finds among the rows it is given.
struct ShieldStanceFindings {
  // Every row under SHIELD_STANCE.
  RowReferences shield_rows;
  // The distinct motions of the shield rows, ascending.
  std::set<std::uint32_t> unique_motions;
  // Every shield row whose motion is a Backhand motion.
  RowReferences backhand_rows;
  // The distinct attack heights of the Backhand rows, ascending.
  std::set<std::uint32_t> backhand_heights;
};

// The findings on `rows`, which must outlive them.
ShieldStanceFindings examine_shield_stance(
    std::span<const brackenmoor_dat::file_type::CombatManeuver> rows);

// The findings as the audit prints them, for the table stored as file `table_file_id`:
// the stance's row and motion counts, its distinct motions in ascending id order,
// then each Backhand row in table order; every line ends in a line break.
std::string findings_text(const ShieldStanceFindings& findings, std::uint32_t table_file_id);

}  // namespace shield_stance_examination
