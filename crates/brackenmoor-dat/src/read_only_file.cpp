#include <brackenmoor_dat/read_only_file.hpp>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace brackenmoor_dat {
namespace {

std::unexpected<IoError> last_os_error() {
  return std::unexpected(IoError::from_os_error(errno));
}

}  // namespace

std::expected<ReadOnlyFile, IoError> ReadOnlyFile::open(const std::filesystem::path& path) {
  int descriptor = -1;
  do {
    descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return last_os_error();
  return ReadOnlyFile(descriptor);
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

ReadOnlyFile::~ReadOnlyFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

std::expected<std::uint64_t, IoError> ReadOnlyFile::length() const {
  struct stat status {};
  if (::fstat(descriptor_, &status) != 0) return last_os_error();
  return static_cast<std::uint64_t>(status.st_size);
}

std::expected<std::uint64_t, IoError> ReadOnlyFile::position() const {
  const off_t position = ::lseek(descriptor_, 0, SEEK_CUR);
  if (position < 0) return last_os_error();
  return static_cast<std::uint64_t>(position);
}

std::expected<void, IoError> ReadOnlyFile::seek(std::uint64_t position) const {
  if (::lseek(descriptor_, static_cast<off_t>(position), SEEK_SET) < 0) return last_os_error();
  return {};
}

std::expected<std::size_t, IoError> ReadOnlyFile::read(std::span<std::uint8_t> into) const {
  std::size_t filled = 0;
  while (filled < into.size()) {
    const ssize_t count = ::read(descriptor_, into.data() + filled, into.size() - filled);
    if (count < 0) {
      if (errno == EINTR) continue;
      return last_os_error();
    }
    if (count == 0) break;
    filled += static_cast<std::size_t>(count);
  }
  return filled;
}

std::expected<void, IoError> ReadOnlyFile::read_exact_at(std::uint64_t offset,
                                                         std::span<std::uint8_t> into) const {
  std::size_t filled = 0;
  while (filled < into.size()) {
    const ssize_t count = ::pread(descriptor_, into.data() + filled, into.size() - filled,
                                  static_cast<off_t>(offset + filled));
    if (count < 0) {
      if (errno == EINTR) continue;
      return last_os_error();
    }
    if (count == 0) return std::unexpected(IoError::fill_whole_buffer());
    filled += static_cast<std::size_t>(count);
  }
  return {};
}

}  // namespace brackenmoor_dat
