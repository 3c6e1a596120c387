// OutputDirectory: the directory that `extract` writes into. Files are created
// relative to a descriptor of the directory, by plain names, and never through
// a symbolic link or a hard link, so nothing lands outside it. Each file is
// written whole under a temporary name first and then renamed into place, so
// a file under its final name is always complete.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <brackenmoor_dat/file_descriptor.hpp>

namespace brackenmoor_dat::explorer {

// The ending of the temporary name a file is written under before it is
// renamed into place: ".<name>.<process>-<attempt>.partial".
inline constexpr std::string_view TEMPORARY_FILE_ENDING = ".partial";

// Owns a descriptor of an open directory. Move-only.
class OutputDirectory {
 public:
  // Creates `path` (and missing parents) when it does not exist, then opens
  // it. The error names the path and the reason.
  static std::expected<OutputDirectory, std::string> open(const std::filesystem::path& path);

  // Writes `contents` to the file `name` (one path component, no '/') in the
  // directory: into a new temporary file, created exclusively, that replaces
  // whatever regular file has the name only once it is complete. Refuses a
  // symbolic link, a file with other hard links and anything but a regular
  // file under the name, leaving it untouched. `stop` is asked between chunks
  // of the write; when it says yes, or anything fails, the temporary file is
  // removed and what was under the name stays as it was. The error gives the
  // reason.
  std::expected<void, std::string> write_file(std::string_view name,
                                              std::span<const std::uint8_t> contents,
                                              const std::function<bool()>& stop = {}) const;

 private:
  explicit OutputDirectory(FileDescriptor descriptor) noexcept
      : descriptor_(std::move(descriptor)) {}

  // Creates a temporary file for `name`; returns it and its name.
  std::expected<std::pair<FileDescriptor, std::string>, std::string> create_temporary(
      std::string_view name) const;

  FileDescriptor descriptor_;
};

}  // namespace brackenmoor_dat::explorer
