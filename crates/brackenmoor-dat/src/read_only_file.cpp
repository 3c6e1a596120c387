#include <brackenmoor_dat/read_only_file.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include <utility>

#include <fmt/format.h>

#include <brackenmoor_dat/internal/file_descriptor.hpp>

namespace brackenmoor_dat {
namespace {

std::unexpected<IoError> last_os_error() { return std::unexpected(IoError::from_os_error(errno)); }

// The refusal of an object of `mode` that is not a regular file.
IoError not_a_regular_file(mode_t mode) {
  const char* what = "an object of another kind";
  if (S_ISDIR(mode)) what = "a directory";
  if (S_ISFIFO(mode)) what = "a named pipe";
  if (S_ISCHR(mode)) what = "a character device";
  if (S_ISBLK(mode)) what = "a block device";
  if (S_ISSOCK(mode)) what = "a socket";
  return IoError(S_ISDIR(mode) ? IoErrorKind::IsADirectory : IoErrorKind::InvalidInput,
                 fmt::format("{} ({})", NOT_A_REGULAR_FILE_TEXT, what));
}

}  // namespace

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
  if (this != &other) {
    // The descriptor held until now is closed by its owner going out of scope.
    const FileDescriptor closing(std::exchange(descriptor_, std::exchange(other.descriptor_, -1)));
  }
  return *this;
}

ReadOnlyFile::~ReadOnlyFile() { const FileDescriptor closing(descriptor_); }

std::expected<ReadOnlyFile, IoError> ReadOnlyFile::open(const std::filesystem::path& path) {
  // O_NONBLOCK: opening a named pipe without a writer, or a device, must not
  // wait; what is not a regular file is refused before anything is read.
  int opened = -1;
  do {
    opened = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (opened < 0 && errno == EINTR);
  if (opened < 0) return last_os_error();
  FileDescriptor descriptor(opened);

  struct stat status{};
  if (::fstat(descriptor.get(), &status) != 0) return last_os_error();
  if (!S_ISREG(status.st_mode)) return std::unexpected(not_a_regular_file(status.st_mode));
  const int flags = ::fcntl(descriptor.get(), F_GETFL);
  if (flags < 0 || ::fcntl(descriptor.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return last_os_error();
  }
  return ReadOnlyFile(descriptor.release());
}

std::expected<std::uint64_t, IoError> ReadOnlyFile::length() const {
  struct stat status{};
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
