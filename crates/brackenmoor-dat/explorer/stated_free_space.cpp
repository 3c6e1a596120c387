// The free space of the program built for tests only: the figure stated in
// STATED_FREE_SPACE_VARIABLE when it holds a decimal number, else what the
// file system reports. Never linked into an installed program.
#include "stated_free_space.hpp"

#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>

#include "free_space.hpp"

namespace brackenmoor_dat::explorer {

std::expected<std::uint64_t, std::string> free_space_for(const std::filesystem::path& directory) {
  const char* value = std::getenv(std::string(STATED_FREE_SPACE_VARIABLE).c_str());
  if (value == nullptr) return file_system_free_space(directory);
  const std::string_view text(value);
  std::uint64_t bytes = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bytes);
  if (error != std::errc{} || end != text.data() + text.size()) {
    return file_system_free_space(directory);
  }
  return bytes;
}

}  // namespace brackenmoor_dat::explorer
