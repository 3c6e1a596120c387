/*
 * Answers how much a directory's file system can still take by climbing to a path that exists and
 * asking statvfs about it; a failed call comes back as its error text.
 */
#include "free_space.hpp"

#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace brackenmoor_dat::explorer {

namespace {

// `directory`, or its nearest parent that exists ("." for a relative path
// none of whose parents exist).
std::filesystem::path nearest_existing(const std::filesystem::path& directory) {
  std::filesystem::path candidate = directory;
  std::error_code error;
  while (!candidate.empty() && !std::filesystem::exists(candidate, error)) {
    const std::filesystem::path parent = candidate.parent_path();
    // The root is its own parent, so without this check the climb could go round forever there.
    if (parent == candidate) break;
    candidate = parent;
  }
  return candidate.empty() ? std::filesystem::path(".") : candidate;
}

}  // namespace

std::expected<std::uint64_t, std::string> file_system_free_space(
    const std::filesystem::path& directory) {
  struct statvfs status{};
  if (::statvfs(nearest_existing(directory).c_str(), &status) != 0) {
    return std::unexpected(std::string(std::strerror(errno)));
  }
  // f_bavail counts units of f_frsize, not of f_bsize: 1000 units of 4096 bytes give 4096000.
  return std::uint64_t{status.f_bavail} * status.f_frsize;
}

}  // namespace brackenmoor_dat::explorer
