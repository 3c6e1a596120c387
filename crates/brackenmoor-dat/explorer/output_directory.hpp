// OutputDirectory: the directory that `extract` writes into. Files are created
// relative to a descriptor of the directory, by plain names, and never through
// a symbolic link or a hard link, so nothing lands outside it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace brackenmoor_dat::explorer {

// Owns a descriptor of an open directory. Move-only.
class OutputDirectory {
 public:
  // Creates `path` (and missing parents) when it does not exist, then opens
  // it. The error names the path and the reason.
  static std::expected<OutputDirectory, std::string> open(const std::filesystem::path& path);

  OutputDirectory(OutputDirectory&& other) noexcept;
  OutputDirectory& operator=(OutputDirectory&& other) noexcept;
  OutputDirectory(const OutputDirectory&) = delete;
  OutputDirectory& operator=(const OutputDirectory&) = delete;
  ~OutputDirectory();

  // Writes `contents` to the file `name` (one path component, no '/') in the
  // directory, creating it or replacing the contents of a regular file there.
  // Refuses a symbolic link, a file with other hard links and anything but a
  // regular file, leaving it untouched; removes a file left half written. The
  // error gives the reason.
  std::expected<void, std::string> write_file(std::string_view name,
                                              std::span<const std::uint8_t> contents) const;

 private:
  explicit OutputDirectory(int descriptor) noexcept : descriptor_(descriptor) {}

  int descriptor_ = -1;
};

}  // namespace brackenmoor_dat::explorer
