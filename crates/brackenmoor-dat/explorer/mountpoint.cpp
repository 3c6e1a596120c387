/*
 * Decides whether a path can serve as a mount point by opening it as a folder and reading its
 * entries up to the first real one. Only a folder with none is resolved to an absolute path;
 * otherwise a reason comes back.
 */
#include "mountpoint.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <brackenmoor_dat/internal/file_descriptor.hpp>

namespace brackenmoor_dat::explorer {
namespace {

std::string system_reason() { return std::strerror(errno); }

struct CloseDirectory {
  void operator()(DIR* directory) const noexcept { ::closedir(directory); }
};

}  // namespace

std::expected<std::filesystem::path, std::string> checked_mountpoint(std::string_view path) {
  const std::string text(path);
  // Opened without blocking and only as a folder: a named pipe or a device
  // in its place is never waited on.
  const int opened = ::open(text.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (opened < 0) {
    if (errno == ENOENT) return std::unexpected(std::string("it does not exist"));
    if (errno == ENOTDIR) return std::unexpected(std::string("it is not a folder"));
    return std::unexpected(system_reason());
  }
  FileDescriptor descriptor(opened);
  // fdopendir takes over the descriptor only when it succeeds, so release() must wait until after
  // the null check. From then on closedir alone closes it.
  const std::unique_ptr<DIR, CloseDirectory> directory(::fdopendir(descriptor.get()));
  if (directory == nullptr) return std::unexpected(system_reason());
  descriptor.release();
  // readdir returns null both at the end and on an error, and changes errno only for an error.
  // Clearing it first lets the check after the loop tell them apart.
  errno = 0;
  while (const dirent* item = ::readdir(directory.get())) {
    const std::string_view name = item->d_name;
    if (name != "." && name != "..") return std::unexpected(std::string("it is not empty"));
  }
  if (errno != 0) return std::unexpected(system_reason());
  char resolved[PATH_MAX];
  if (::realpath(text.c_str(), resolved) == nullptr) return std::unexpected(system_reason());
  return std::filesystem::path(resolved);
}

}  // namespace brackenmoor_dat::explorer
