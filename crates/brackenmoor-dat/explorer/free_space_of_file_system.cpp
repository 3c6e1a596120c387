// The installed program's free space: what the file system reports.
#include "free_space.hpp"

namespace brackenmoor_dat::explorer {

std::expected<std::uint64_t, std::string> free_space_for(const std::filesystem::path& directory) {
  return file_system_free_space(directory);
}

}  // namespace brackenmoor_dat::explorer
