// The reverse of the vocabulary's name lookup: a motion command's id by name.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace brackenmoor_dat::explorer {

// The id of the motion command called exactly `name` (case included) in the
// vocabulary, or nothing.
std::optional<std::uint32_t> motion_command_id(std::string_view name) noexcept;

}  // namespace brackenmoor_dat::explorer
