// Where the audit looks for the portal archive.
#pragma once

#include <filesystem>
#include <optional>

// The portal archive's path, or nothing. The program's definition
// (portal_dat_location.cpp) is brackenmoor_dat::utils::get_portal_dat_path();
// the audit's test program, which compiles the audit's entry itself, defines
// its own, with a fallback location that each test chooses.
std::optional<std::filesystem::path> audit_portal_dat_path();
