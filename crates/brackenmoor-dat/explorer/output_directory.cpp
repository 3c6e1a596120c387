#include "output_directory.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

namespace brackenmoor_dat::explorer {

namespace {

// Permissions of extracted files before the process's umask.
constexpr mode_t FILE_MODE = 0644;

// Contents are written in pieces of this size, so that a request to stop is
// seen soon even while a large file is written.
constexpr std::size_t WRITE_CHUNK = std::size_t{1} << 20;

// How many temporary names are tried before giving up; a name is taken only
// when something else created it at the same moment.
constexpr int TEMPORARY_NAME_ATTEMPTS = 100;

std::string system_reason(int code) { return std::strerror(code); }

// Writes all of `contents` to `descriptor`, repeating short writes and
// interrupted ones unless `stop` says to stop.
std::expected<void, std::string> write_all(int descriptor, std::span<const std::uint8_t> contents,
                                           const std::function<bool()>& stop) {
  const auto stopped = [&] { return stop && stop(); };
  while (!contents.empty()) {
    if (stopped()) return std::unexpected(std::string("interrupted"));
    const ssize_t written =
        ::write(descriptor, contents.data(), std::min(contents.size(), WRITE_CHUNK));
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_reason(errno));
    }
    contents = contents.subspan(static_cast<std::size_t>(written));
  }
  if (stopped()) return std::unexpected(std::string("interrupted"));
  return {};
}

// Refuses what is under `name` in `directory` unless it is nothing or a regular
// file of this directory alone.
std::expected<void, std::string> check_replaceable(int directory, const std::string& name) {
  struct stat status{};
  if (::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return {};
    return std::unexpected(system_reason(errno));
  }
  if (S_ISLNK(status.st_mode)) {
    return std::unexpected(std::string("refusing to follow a symbolic link"));
  }
  if (!S_ISREG(status.st_mode)) {
    return std::unexpected(
        std::string("refusing to write over something that is not a regular file"));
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
  return OutputDirectory(FileDescriptor(descriptor));
}

std::expected<std::pair<FileDescriptor, std::string>, std::string>
OutputDirectory::create_temporary(std::string_view name) const {
  for (int attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS; ++attempt) {
    std::string temporary_name =
        fmt::format(".{}.{}-{}{}", name, ::getpid(), attempt, TEMPORARY_FILE_ENDING);
    // O_EXCL: a new file or nothing, never one planted under the name (a
    // symbolic link included).
    const int descriptor =
        ::openat(descriptor_.get(), temporary_name.c_str(),
                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, FILE_MODE);
    if (descriptor >= 0) {
      return std::pair{FileDescriptor(descriptor), std::move(temporary_name)};
    }
    if (errno != EEXIST && errno != EINTR) return std::unexpected(system_reason(errno));
  }
  return std::unexpected(std::string("no free temporary name"));
}

std::expected<void, std::string> OutputDirectory::write_file(
    std::string_view name, std::span<const std::uint8_t> contents,
    const std::function<bool()>& stop) const {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) {
    return std::unexpected(std::string("not a plain file name"));
  }
  const std::string file_name(name);
  if (auto replaceable = check_replaceable(descriptor_.get(), file_name); !replaceable) {
    return replaceable;
  }
  auto temporary = create_temporary(name);
  if (!temporary) return std::unexpected(std::move(temporary.error()));
  auto& [file, temporary_name] = *temporary;

  auto written = write_all(file.get(), contents, stop);
  if (auto closed = file.close(); !closed && written) {
    written = std::unexpected(system_reason(closed.error().os_code().value_or(EIO)));
  }
  // The rename replaces the name itself, never what a link under it points to.
  if (written && ::renameat(descriptor_.get(), temporary_name.c_str(), descriptor_.get(),
                            file_name.c_str()) != 0) {
    written = std::unexpected(system_reason(errno));
  }
  if (!written) ::unlinkat(descriptor_.get(), temporary_name.c_str(), 0);
  return written;
}

}  // namespace brackenmoor_dat::explorer
