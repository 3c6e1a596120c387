/*
 * Wraps a POSIX descriptor of a regular file for reading. `open` settles what kind of object it
 * has and makes the descriptor blocking again, after which the new object owns it until moved from
 * or destroyed. Length and position are asked of the system each time, not kept here. `read` and
 * `seek` share the descriptor's file position, which the positioned reads neither use nor move.
 * The reading loops go on after short reads and signals, so a caller sees a full buffer, the end
 * of the file or an error.
 */
#include <brackenmoor_dat/read_only_file.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <cerrno>

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

#include <brackenmoor_dat/internal/file_descriptor.hpp>

namespace brackenmoor_dat {
namespace {

// Call right after the failing call, before another can change errno. In `open` the result is
// built before `descriptor` goes out of scope, so closing the file can't alter it.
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

// The inner exchange empties `other` before the outer one installs its descriptor here and yields
// the old one, so each descriptor keeps a single owner.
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

  // Asks about the open descriptor, not the path, so the object checked is the one read even if
  // the path is replaced meanwhile.
  struct stat status{};
  if (::fstat(descriptor.get(), &status) != 0) return last_os_error();
  if (!S_ISREG(status.st_mode)) return std::unexpected(not_a_regular_file(status.st_mode));
  // Clears only O_NONBLOCK, keeping the other status flags.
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

// Returns less than asked only at the end of the file. After an error, the position has already
// moved past the bytes read before it, and their count isn't returned.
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
    // The file ended before `into` was full; the bytes read so far stay in it.
    if (count == 0) return std::unexpected(IoError::fill_whole_buffer());
    filled += static_cast<std::size_t>(count);
  }
  return {};
}

std::expected<void, IoError> ReadOnlyFile::read_exact_at(
    std::uint64_t offset, std::span<const std::span<std::uint8_t>> into) const {
  // The spans go to the system in batches of at most this many.
  constexpr std::size_t BATCH_SPANS = 256;
  std::array<iovec, BATCH_SPANS> batch{};
  std::size_t next = 0;       // the first span not yet full
  std::size_t next_done = 0;  // how much of it is
  std::uint64_t position = offset;
  while (true) {
    // Also skips empty spans, so each preadv asks for at least one byte and a result of 0 can only
    // mean the end of the file.
    while (next < into.size() && next_done == into[next].size()) {
      ++next;
      next_done = 0;
    }
    if (next == into.size()) return {};
    const std::size_t count = std::min(BATCH_SPANS, into.size() - next);
    for (std::size_t index = 0; index < count; ++index) {
      const std::span<std::uint8_t> span = into[next + index].subspan(index == 0 ? next_done : 0);
      batch[index] = iovec{span.data(), span.size()};
    }
    const ssize_t read =
        ::preadv(descriptor_, batch.data(), static_cast<int>(count), static_cast<off_t>(position));
    if (read < 0) {
      if (errno == EINTR) continue;
      return last_os_error();
    }
    if (read == 0) return std::unexpected(IoError::fill_whole_buffer());
    position += static_cast<std::uint64_t>(read);
    // Moves past what the read filled.
    for (auto filled = static_cast<std::size_t>(read); filled > 0;) {
      // With spans of 4, 0 and 8 bytes and a read of 6, `next` passes the first two and
      // `next_done` becomes 2, so the next preadv resumes 2 bytes into the third.
      const std::size_t left = into[next].size() - next_done;
      if (filled < left) {
        next_done += filled;
        break;
      }
      filled -= left;
      ++next;
      next_done = 0;
    }
  }
}

}  // namespace brackenmoor_dat
