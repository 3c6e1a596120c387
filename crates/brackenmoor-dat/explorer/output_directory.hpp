// OutputDirectory: the directory that `extract` writes into. Files are created
// relative to a descriptor of the directory, by plain names, and never through
// a symbolic link or a hard link, so nothing lands outside it. Each file is
// written whole first, as an unnamed file of the directory that is then linked
// under its name (or under a temporary name that is then renamed into place),
// so a file under its final name is always complete.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <brackenmoor_dat/internal/file_descriptor.hpp>

namespace brackenmoor_dat::explorer {

// The ending of the temporary name a file is written under before it is
// renamed into place: ".<name>.<process>-<attempt>.partial".
inline constexpr std::string_view TEMPORARY_FILE_ENDING = ".partial";

// How files are held while they are written.
enum class TemporaryFiles {
  // Unnamed (O_TMPFILE) where the file system allows, else named: nothing is
  // left behind even when the process is killed. An unnamed file is linked
  // by its descriptor where the process may, else through /proc.
  UnnamedWherePossible,
  // Unnamed where the file system allows, always linked through /proc, as a
  // process without the privilege to link by descriptor does.
  UnnamedLinkedThroughProc,
  // Always under a temporary name in the directory.
  Named,
};

// Owns a descriptor of an open directory. Move-only. Several threads may
// write files at once, under different names.
class OutputDirectory {
 public:
  OutputDirectory(OutputDirectory&& other) noexcept
      : descriptor_(std::move(other.descriptor_)),
        unnamed_files_(other.unnamed_files_.load()),
        link_by_descriptor_(other.link_by_descriptor_.load()) {}

  // Creates `path` (and missing parents) when it does not exist, then opens
  // it. The error names the path and the reason.
  static std::expected<OutputDirectory, std::string> open(
      const std::filesystem::path& path,
      TemporaryFiles temporary_files = TemporaryFiles::UnnamedWherePossible);

  // The folder `name` (one path component) of the directory, created when
  // missing, as an OutputDirectory of its own. Refuses a symbolic link and
  // anything but a directory under the name. The error gives the reason.
  std::expected<OutputDirectory, std::string> folder(std::string_view name) const;

  // Writes `contents` to the file `name` (one path component, or a folder's
  // name, '/' and one path component: the file goes into folder(), which is
  // created when missing) in the
  // directory: into a new unnamed or temporary file, created exclusively,
  // that takes the name, or replaces whatever regular file has it, only once
  // it is complete. Refuses a symbolic link, a file with other hard links and
  // anything but a regular file under the name, leaving it untouched. `stop` is asked between
  // chunks of the write; when it says yes, or anything fails, the temporary file is removed and
  // what was under the name stays as it was. The error gives the reason.
  std::expected<void, std::string> write_file(std::string_view name,
                                              std::span<const std::uint8_t> contents,
                                              const std::function<bool()>& stop = {}) const;

 private:
  OutputDirectory(FileDescriptor descriptor, TemporaryFiles temporary_files) noexcept
      : descriptor_(std::move(descriptor)),
        unnamed_files_(temporary_files != TemporaryFiles::Named),
        link_by_descriptor_(temporary_files == TemporaryFiles::UnnamedWherePossible) {}

  // write_file through an unnamed file; nothing when the directory's file
  // system cannot make or link one (the caller then uses a named one, as do
  // all later writes).
  std::optional<std::expected<void, std::string>> write_unnamed(
      const std::string& name, std::span<const std::uint8_t> contents,
      const std::function<bool()>& stop) const;

  // write_file through a file created under a temporary name.
  std::expected<void, std::string> write_named(const std::string& name,
                                               std::span<const std::uint8_t> contents,
                                               const std::function<bool()>& stop) const;

  // Makes a free temporary name for `name` exist by `create(temporary name)`,
  // which returns 0 or -1 with errno set (EEXIST: taken, try another). Returns
  // the name it made.
  std::expected<std::string, std::string> make_temporary_name(
      std::string_view name, const std::function<int(const std::string&)>& create) const;

  // Closes `file`, written under `temporary_name`, and renames it to `name`;
  // on failure removes it.
  std::expected<void, std::string> rename_into_place(FileDescriptor& file,
                                                     const std::string& temporary_name,
                                                     const std::string& name) const;

  // Links the unnamed file `file` under `name`: 0, or -1 with errno set
  // (EEXIST: the name is taken).
  int link_unnamed(const FileDescriptor& file, const std::string& name) const;

  FileDescriptor descriptor_;
  // Whether unnamed files are still worth trying: not once the directory's
  // file system could not make or link one.
  mutable std::atomic<bool> unnamed_files_;
  // Whether linking by descriptor is still worth trying: it needs a privilege
  // that most processes lack, and is not tried again once refused.
  mutable std::atomic<bool> link_by_descriptor_;
};

}  // namespace brackenmoor_dat::explorer
