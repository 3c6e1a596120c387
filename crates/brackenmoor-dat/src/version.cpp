#include <brackenmoor_dat/version.hpp>

namespace brackenmoor_dat {

// Compiled into the library, so it gives the version of the library's own
// build, whatever headers the caller was compiled with.
std::string_view version() noexcept { return BRACKENMOOR_DAT_VERSION_STRING; }

}  // namespace brackenmoor_dat
