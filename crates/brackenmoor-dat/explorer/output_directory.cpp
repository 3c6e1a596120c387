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

// Permissions of the folders of a layout before the process's umask.
constexpr mode_t FOLDER_MODE = 0755;

// Whether `name` is one path component that names something in its directory.
bool is_plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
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

std::expected<OutputDirectory, std::string> OutputDirectory::open(const std::filesystem::path& path,
                                                                  TemporaryFiles temporary_files) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) return std::unexpected(error.message());
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return std::unexpected(system_reason(errno));
  return OutputDirectory(FileDescriptor(descriptor), temporary_files);
}

std::expected<std::string, std::string> OutputDirectory::make_temporary_name(
    std::string_view name, const std::function<int(const std::string&)>& create) const {
  for (int attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS; ++attempt) {
    std::string temporary_name =
        fmt::format(".{}.{}-{}{}", name, ::getpid(), attempt, TEMPORARY_FILE_ENDING);
    if (create(temporary_name) == 0) return temporary_name;
    if (errno != EEXIST && errno != EINTR) return std::unexpected(system_reason(errno));
  }
  return std::unexpected(std::string("no free temporary name"));
}

std::expected<void, std::string> OutputDirectory::rename_into_place(
    FileDescriptor& file, const std::string& temporary_name, const std::string& name) const {
  std::expected<void, std::string> placed;
  if (auto closed = file.close(); !closed) {
    placed = std::unexpected(system_reason(closed.error().os_code().value_or(EIO)));
  } else if (::renameat(descriptor_.get(), temporary_name.c_str(), descriptor_.get(),
                        name.c_str()) != 0) {
    // The rename replaces the name itself, never what a link under it points to.
    placed = std::unexpected(system_reason(errno));
  }
  if (!placed) ::unlinkat(descriptor_.get(), temporary_name.c_str(), 0);
  return placed;
}

int OutputDirectory::link_unnamed(const FileDescriptor& file, const std::string& name) const {
  // linkat never replaces a name.
  if (link_by_descriptor_.load(std::memory_order_relaxed)) {
    if (::linkat(file.get(), "", descriptor_.get(), name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT && errno != EPERM) return -1;
    link_by_descriptor_.store(false, std::memory_order_relaxed);
  }
  // Through /proc, which needs no privilege.
  const std::string unnamed_path = fmt::format("/proc/self/fd/{}", file.get());
  return ::linkat(AT_FDCWD, unnamed_path.c_str(), descriptor_.get(), name.c_str(),
                  AT_SYMLINK_FOLLOW);
}

std::optional<std::expected<void, std::string>> OutputDirectory::write_unnamed(
    const std::string& name, std::span<const std::uint8_t> contents,
    const std::function<bool()>& stop) const {
  // An unnamed file of the directory: it vanishes when closed unless linked.
  const auto unavailable = [this] {
    unnamed_files_.store(false, std::memory_order_relaxed);
    return std::nullopt;
  };
  FileDescriptor file(
      ::openat(descriptor_.get(), ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, FILE_MODE));
  if (!file.is_open()) return unavailable();
  if (auto written = write_all(file.get(), contents, stop); !written) return written;

  const auto link_as = [&](const std::string& link_name) { return link_unnamed(file, link_name); };
  if (link_as(name) == 0) {
    if (auto closed = file.close(); !closed) {
      ::unlinkat(descriptor_.get(), name.c_str(), 0);
      return std::unexpected(system_reason(closed.error().os_code().value_or(EIO)));
    }
    return std::expected<void, std::string>{};
  }
  if (errno != EEXIST) return unavailable();
  // The name is taken: replace it, if it may be, through a temporary name.
  if (auto replaceable = check_replaceable(descriptor_.get(), name); !replaceable) {
    return replaceable;
  }
  auto temporary_name = make_temporary_name(name, link_as);
  if (!temporary_name) return std::unexpected(std::move(temporary_name.error()));
  return rename_into_place(file, *temporary_name, name);
}

std::expected<void, std::string> OutputDirectory::write_named(
    const std::string& name, std::span<const std::uint8_t> contents,
    const std::function<bool()>& stop) const {
  if (auto replaceable = check_replaceable(descriptor_.get(), name); !replaceable) {
    return replaceable;
  }
  FileDescriptor file;
  auto temporary_name = make_temporary_name(name, [&](const std::string& temporary) {
    // O_EXCL: a new file or nothing, never one planted under the name (a
    // symbolic link included).
    file =
        FileDescriptor(::openat(descriptor_.get(), temporary.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, FILE_MODE));
    return file.is_open() ? 0 : -1;
  });
  if (!temporary_name) return std::unexpected(std::move(temporary_name.error()));
  if (auto written = write_all(file.get(), contents, stop); !written) {
    ::unlinkat(descriptor_.get(), temporary_name->c_str(), 0);
    return written;
  }
  return rename_into_place(file, *temporary_name, name);
}

std::expected<OutputDirectory, std::string> OutputDirectory::folder(std::string_view name) const {
  if (!is_plain_name(name)) return std::unexpected(std::string("not a plain folder name"));
  const std::string folder_name(name);
  if (::mkdirat(descriptor_.get(), folder_name.c_str(), FOLDER_MODE) != 0 && errno != EEXIST) {
    return std::unexpected(system_reason(errno));
  }
  // O_NOFOLLOW: a symbolic link planted under the folder's name is not entered.
  FileDescriptor folder(::openat(descriptor_.get(), folder_name.c_str(),
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.is_open()) {
    const int reason = errno;
    struct stat status{};
    if (::fstatat(descriptor_.get(), folder_name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISLNK(status.st_mode)) {
        return std::unexpected(std::string("refusing to follow a symbolic link"));
      }
      if (!S_ISDIR(status.st_mode)) {
        return std::unexpected(
            std::string("refusing to write into something that is not a directory"));
      }
    }
    return std::unexpected(system_reason(reason));
  }
  OutputDirectory opened(std::move(folder), TemporaryFiles::Named);
  // What was learnt of the file system holds for its folders too.
  opened.unnamed_files_.store(unnamed_files_.load(std::memory_order_relaxed));
  opened.link_by_descriptor_.store(link_by_descriptor_.load(std::memory_order_relaxed));
  return opened;
}

std::expected<void, std::string> OutputDirectory::write_file(
    std::string_view name, std::span<const std::uint8_t> contents,
    const std::function<bool()>& stop) const {
  if (const std::size_t slash = name.find('/'); slash != std::string_view::npos) {
    auto folder_of_file = folder(name.substr(0, slash));
    if (!folder_of_file) return std::unexpected(std::move(folder_of_file).error());
    auto written = folder_of_file->write_file(name.substr(slash + 1), contents, stop);
    if (!folder_of_file->unnamed_files_.load(std::memory_order_relaxed)) {
      unnamed_files_.store(false, std::memory_order_relaxed);
    }
    if (!folder_of_file->link_by_descriptor_.load(std::memory_order_relaxed)) {
      link_by_descriptor_.store(false, std::memory_order_relaxed);
    }
    return written;
  }
  if (!is_plain_name(name)) return std::unexpected(std::string("not a plain file name"));
  const std::string file_name(name);
  if (unnamed_files_.load(std::memory_order_relaxed)) {
    if (auto written = write_unnamed(file_name, contents, stop)) return *written;
  }
  return write_named(file_name, contents, stop);
}

}  // namespace brackenmoor_dat::explorer
