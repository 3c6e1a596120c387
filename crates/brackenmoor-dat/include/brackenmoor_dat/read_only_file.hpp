/// \file
/// An open file, read-only, that closes itself when destroyed. Offers the
/// sequential reads of the file's own position and positioned reads that
/// neither use nor move it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string_view>

#include <brackenmoor_dat/export.hpp>
#include <brackenmoor_dat/io_error.hpp>

namespace brackenmoor_dat {

/// The text of the error that refuses to open anything but a regular file.
inline constexpr std::string_view NOT_A_REGULAR_FILE_TEXT = "not a regular file";

/// Owns one file descriptor opened for reading. Move-only; moving hands the
/// descriptor over.
class BRACKENMOOR_DAT_EXPORT ReadOnlyFile {
 public:
  /// Opens `path` for reading only (no creation, no truncation), without
  /// blocking: a named pipe, a device, a directory or anything else that is
  /// not a regular file is refused with "not a regular file (a named pipe)"
  /// and its like (kind IsADirectory for a directory, else InvalidInput).
  /// Fails otherwise with the operating system's error (NotFound,
  /// PermissionDenied, and so on).
  static std::expected<ReadOnlyFile, IoError> open(const std::filesystem::path& path);

  /// Takes ownership of `descriptor`, already open for reading, whatever it
  /// is, and reads through it.
  explicit ReadOnlyFile(int descriptor) noexcept : descriptor_(descriptor) {}

  /// Takes the descriptor of `other`, which then owns none.
  ReadOnlyFile(ReadOnlyFile&& other) noexcept;
  /// Closes this file's descriptor and takes that of `other`, which then owns none.
  ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  /// Closes the descriptor.
  ~ReadOnlyFile();

  /// The file's length in bytes, as the file system reports it now; fails
  /// with the operating system's error.
  std::expected<std::uint64_t, IoError> length() const;

  /// The file's own position; fails with the operating system's error (for
  /// instance on a pipe).
  std::expected<std::uint64_t, IoError> position() const;

  /// Moves the file's own position to absolute byte `position`; fails with
  /// the operating system's error.
  std::expected<void, IoError> seek(std::uint64_t position) const;

  /// Reads at the file's own position until `into` is full or the file ends,
  /// repeating interrupted reads; returns the count read (short only at the
  /// end). Fails with the operating system's error.
  std::expected<std::size_t, IoError> read(std::span<std::uint8_t> into) const;

  /// Fills `into` from absolute byte `offset` without touching the file's
  /// position. Repeats interrupted reads, continues short ones, and fails with
  /// UnexpectedEof "failed to fill whole buffer" at the end of the file, or
  /// with the operating system's error. Safe to call from several threads at once.
  std::expected<void, IoError> read_exact_at(std::uint64_t offset,
                                             std::span<std::uint8_t> into) const;

  /// read_exact_at for several buffers at once: fills the spans of `into`, one
  /// after the other, from the consecutive bytes that start at absolute byte
  /// `offset`, in as few system calls as the system allows for their number.
  /// Fails as read_exact_at does; what the spans hold after a failure is
  /// unspecified. Safe to call from several threads at once.
  std::expected<void, IoError> read_exact_at(std::uint64_t offset,
                                             std::span<const std::span<std::uint8_t>> into) const;

 private:
  int descriptor_ = -1;
};

}  // namespace brackenmoor_dat
