// The free space of the file system a directory is on, as extract checks it
// before writing anything.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace brackenmoor_dat::explorer {

// The bytes an unprivileged process may still write on the file system that
// holds `directory`, or its nearest existing parent when it does not exist
// yet, as the file system reports them. The error gives the reason.
std::expected<std::uint64_t, std::string> file_system_free_space(
    const std::filesystem::path& directory);

// The free space extract counts on for `directory`, with the errors of
// file_system_free_space. Each program links one definition: the installed
// program asks the file system (free_space_of_file_system.cpp); a build of the
// program made only for tests may state a figure instead, so that tests can
// stand in for a full disk without making one.
std::expected<std::uint64_t, std::string> free_space_for(const std::filesystem::path& directory);

}  // namespace brackenmoor_dat::explorer
