#include <brackenmoor_dat/internal/file_descriptor.hpp>

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace brackenmoor_dat {

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    close_quietly();
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

std::expected<void, IoError> FileDescriptor::close() {
  // The descriptor is released even when close fails; retrying could close
  // one that another thread has opened since.
  const int descriptor = std::exchange(descriptor_, -1);
  if (descriptor >= 0 && ::close(descriptor) != 0) {
    return std::unexpected(IoError::from_os_error(errno));
  }
  return {};
}

void FileDescriptor::close_quietly() noexcept {
  if (descriptor_ >= 0) ::close(std::exchange(descriptor_, -1));
}

}  // namespace brackenmoor_dat
