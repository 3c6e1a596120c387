// The free space of the file system a directory is on, as extract checks it
// before writing anything.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace brackenmoor_dat::explorer {

// A test hook: when set to a decimal number, that many bytes are taken as free
// instead of what the file system reports, so that tests can stand in for a
// full disk without making one.
inline constexpr std::string_view FREE_SPACE_VARIABLE = "BRACKENMOOR_DAT_TEST_FREE_BYTES";

// The bytes an unprivileged process may still write on the file system that
// holds `directory`, or its nearest existing parent when it does not exist
// yet. The error gives the reason.
std::expected<std::uint64_t, std::string> free_space_for(const std::filesystem::path& directory);

}  // namespace brackenmoor_dat::explorer
