// The program built for tests only, whose free space a test states.
#pragma once

#include <string_view>

namespace brackenmoor_dat::explorer {

// Set to a decimal number, the bytes that the test build of the program takes
// as free instead of what the file system reports. The installed program
// never reads it.
inline constexpr std::string_view STATED_FREE_SPACE_VARIABLE = "BRACKENMOOR_DAT_TEST_FREE_BYTES";

}  // namespace brackenmoor_dat::explorer
