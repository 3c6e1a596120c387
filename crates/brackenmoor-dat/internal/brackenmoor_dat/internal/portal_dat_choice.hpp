// The choice between the two candidate locations of the portal archive, which
// get_portal_dat_path makes with the fallback location fixed at build time and
// the audit's test program with a fallback location of its own.
#pragma once

#include <filesystem>
#include <optional>

namespace brackenmoor_dat::utils {

// `variable_value` (the environment variable's raw value, or nullptr when
// unset) as a path when it is valid UTF-8 and names an existing object;
// otherwise `fallback` when it exists; otherwise nothing.
std::optional<std::filesystem::path> choose_portal_dat_path(const char* variable_value,
                                                            const std::filesystem::path& fallback);

}  // namespace brackenmoor_dat::utils
