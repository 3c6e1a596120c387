// The folder a mount goes on: it must exist, be a folder and be empty, so
// that mounting hides nothing of what was there.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace brackenmoor_dat::explorer {

// The absolute path of the folder `path` names, symbolic links resolved, or
// why it cannot be mounted on: "it does not exist", "it is not a folder", "it
// is not empty", or the system's reason it cannot be looked at.
std::expected<std::filesystem::path, std::string> checked_mountpoint(std::string_view path);

}  // namespace brackenmoor_dat::explorer
