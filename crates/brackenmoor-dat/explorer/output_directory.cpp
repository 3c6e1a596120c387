#include "output_directory.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

namespace brackenmoor_dat::explorer {

namespace {

// Permissions of extracted files before the process's umask.
constexpr mode_t FILE_MODE = 0644;

std::string system_reason(int code) { return std::strerror(code); }

// Writes all of `contents` to `descriptor`, repeating interrupted and short writes.
std::expected<void, std::string> write_all(int descriptor, std::span<const std::uint8_t> contents) {
  while (!contents.empty()) {
    const ssize_t written = ::write(descriptor, contents.data(), contents.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_reason(errno));
    }
    contents = contents.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

// Refuses what is not a regular file of this directory alone.
std::expected<void, std::string> check_plain_file(int descriptor) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) return std::unexpected(system_reason(errno));
  if (!S_ISREG(status.st_mode)) {
    return std::unexpected(std::string("refusing to write over something that is not a regular file"));
  }
  if (status.st_nlink > 1) {
    return std::unexpected(std::string("refusing to write through a file with other hard links"));
  }
  return {};
}

}  // namespace

std::expected<OutputDirectory, std::string> OutputDirectory::open(
    const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) return std::unexpected(error.message());
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return std::unexpected(system_reason(errno));
  return OutputDirectory(descriptor);
}

OutputDirectory::OutputDirectory(OutputDirectory&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

OutputDirectory& OutputDirectory::operator=(OutputDirectory&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

OutputDirectory::~OutputDirectory() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

std::expected<void, std::string> OutputDirectory::write_file(
    std::string_view name, std::span<const std::uint8_t> contents) const {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) {
    return std::unexpected(std::string("not a plain file name"));
  }
  const std::string file_name(name);
  // No O_TRUNC: what is already there is looked at before anything changes.
  // O_NONBLOCK keeps a named pipe planted under the name from blocking the open.
  const int descriptor = ::openat(descriptor_, file_name.c_str(),
                                  O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                                  FILE_MODE);
  if (descriptor < 0) {
    if (errno == ELOOP) {
      return std::unexpected(std::string("refusing to follow a symbolic link"));
    }
    return std::unexpected(system_reason(errno));
  }
  auto written = check_plain_file(descriptor);
  if (!written) {
    ::close(descriptor);
    return written;
  }
  if (::ftruncate(descriptor, 0) != 0) {
    written = std::unexpected(system_reason(errno));
  } else {
    written = write_all(descriptor, contents);
  }
  if (::close(descriptor) != 0 && written) written = std::unexpected(system_reason(errno));
  if (!written) ::unlinkat(descriptor_, file_name.c_str(), 0);
  return written;
}

}  // namespace brackenmoor_dat::explorer
