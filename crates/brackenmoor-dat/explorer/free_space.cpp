/*
 * Finds how many bytes can still be written under a directory, from an environment variable if it
 * holds a number, else from statvfs. statvfs fails on a missing path, so the path is first
 * shortened to a part that exists.
 */
#include "free_space.hpp"

#include <sys/statvfs.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>

namespace brackenmoor_dat::explorer {

namespace {

// The free bytes set through FREE_SPACE_VARIABLE, when it holds a number.
std::optional<std::uint64_t> free_space_set_for_tests() {
  const char* value = std::getenv(std::string(FREE_SPACE_VARIABLE).c_str());
  if (value == nullptr) return std::nullopt;
  const std::string_view text(value);
  std::uint64_t bytes = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bytes);
  // The whole value must be a number: "100MB" stops at M and is ignored, as are empty, negative
  // and overflowing values.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return bytes;
}

// `directory`, or its nearest parent that exists ("." for a relative path
// none of whose parents exist).
std::filesystem::path nearest_existing(const std::filesystem::path& directory) {
  std::filesystem::path candidate = directory;
  std::error_code error;
  while (!candidate.empty() && !std::filesystem::exists(candidate, error)) {
    const std::filesystem::path parent = candidate.parent_path();
    // The root is its own parent, so this ends the loop there.
    if (parent == candidate) break;
    candidate = parent;
  }
  return candidate.empty() ? std::filesystem::path(".") : candidate;
}

}  // namespace

std::expected<std::uint64_t, std::string> free_space_for(const std::filesystem::path& directory) {
  if (const auto bytes = free_space_set_for_tests()) return *bytes;
  struct statvfs status{};
  if (::statvfs(nearest_existing(directory).c_str(), &status) != 0) {
    return std::unexpected(std::string(std::strerror(errno)));
  }
  // f_bavail counts units of f_frsize bytes: 1000 units of 4096 give 4096000.
  return std::uint64_t{status.f_bavail} * status.f_frsize;
}

}  // namespace brackenmoor_dat::explorer
