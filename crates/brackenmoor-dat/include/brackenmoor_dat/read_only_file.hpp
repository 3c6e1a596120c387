// An open file, read-only, that closes itself when destroyed. Offers the
// sequential reads of the file's own position and positioned reads that
// neither use nor move it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>

#include <brackenmoor_dat/export.hpp>
#include <brackenmoor_dat/io_error.hpp>

namespace brackenmoor_dat {

// Owns one file descriptor opened O_RDONLY | O_CLOEXEC. Move-only.
class BRACKENMOOR_DAT_EXPORT ReadOnlyFile {
 public:
  // Opens `path` for reading only (no creation, no truncation).
  static std::expected<ReadOnlyFile, IoError> open(const std::filesystem::path& path);

  ReadOnlyFile(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ~ReadOnlyFile();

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
  explicit ReadOnlyFile(int descriptor) noexcept : descriptor_(descriptor) {}

  int descriptor_ = -1;
};

}  // namespace brackenmoor_dat
