#include "motion_command_id.hpp"

#include <common/motion_command_names.hpp>

namespace brackenmoor_dat::explorer {

std::optional<std::uint32_t> motion_command_id(std::string_view name) noexcept {
  // Names are distinct and the table is ordered by id, so a scan it is.
  for (const auto& row : common::motion_command_names::MOTION_COMMAND_NAMES) {
    if (row.name == name) return row.id;
  }
  return std::nullopt;
}

}  // namespace brackenmoor_dat::explorer
