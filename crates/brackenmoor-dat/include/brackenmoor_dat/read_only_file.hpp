// An open file, read-only, that closes itself when destroyed. Offers the
// sequential reads of the file's own position and positioned reads that
// neither use nor move it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string_view>
#include <utility>

#include <brackenmoor_dat/export.hpp>
#include <brackenmoor_dat/file_descriptor.hpp>
#include <brackenmoor_dat/io_error.hpp>

namespace brackenmoor_dat {

// The text of the error that refuses to open anything but a regular file.
inline constexpr std::string_view NOT_A_REGULAR_FILE_TEXT = "not a regular file";

// Owns one file descriptor opened for reading. Move-only.
class BRACKENMOOR_DAT_EXPORT ReadOnlyFile {
 public:
  // Opens `path` for reading only (no creation, no truncation), without
  // blocking: a named pipe, a device, a directory or anything else that is
  // not a regular file is refused with "not a regular file (a named pipe)"
  // and its like (kind IsADirectory for a directory, else InvalidInput).
  static std::expected<ReadOnlyFile, IoError> open(const std::filesystem::path& path);

  // Reads through `descriptor`, already open for reading, whatever it is.
  explicit ReadOnlyFile(FileDescriptor descriptor) noexcept : descriptor_(std::move(descriptor)) {}

  // The file's length in bytes, as the file system reports it now.
  std::expected<std::uint64_t, IoError> length() const;

  // The file's own position.
  std::expected<std::uint64_t, IoError> position() const;

  // Moves the file's own position to absolute byte `position`.
  std::expected<void, IoError> seek(std::uint64_t position) const;

  // Reads at the file's own position until `into` is full or the file ends,
  // repeating interrupted reads; returns the count read (short only at the end).
  std::expected<std::size_t, IoError> read(std::span<std::uint8_t> into) const;

  // Fills `into` from absolute byte `offset` without touching the file's
  // position. Repeats interrupted reads, continues short ones, and fails with
  // UnexpectedEof "failed to fill whole buffer" at the end of the file. Safe to
  // call from several threads at once.
  std::expected<void, IoError> read_exact_at(std::uint64_t offset,
                                             std::span<std::uint8_t> into) const;

 private:
  FileDescriptor descriptor_;
};

}  // namespace brackenmoor_dat
