// ReadWindow: positioned reads of an archive file served from one buffer that
// large positioned reads refill, for walking many block chains in a row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include <brackenmoor_dat/io_error.hpp>
#include <brackenmoor_dat/read_only_file.hpp>

namespace brackenmoor_dat {

// A window of at most MAXIMUM_FILL bytes of a file of known length. A read
// outside the window refills it from the read's offset: with MINIMUM_FILL
// bytes after a jump, twice the last fill (up to MAXIMUM_FILL) when the read
// continues the window, so chains laid out in order are read in large pieces
// and scattered ones in small ones. Not safe for concurrent use.
class ReadWindow {
 public:
  static constexpr std::size_t MINIMUM_FILL = std::size_t{16} << 10;
  static constexpr std::size_t MAXIMUM_FILL = std::size_t{1} << 20;
  // The longest view; longer reads go straight to the file.
  static constexpr std::size_t MAXIMUM_VIEW = MAXIMUM_FILL / 2;

  // Reads `file`, whose length was `file_length` when it was opened; both
  // must outlive the window.
  ReadWindow(const ReadOnlyFile& file, std::uint64_t file_length) noexcept
      : file_(file), file_length_(file_length) {}

  // The `length` bytes (at most MAXIMUM_VIEW) from absolute byte `offset`,
  // valid until the next call: UnexpectedEof "failed to fill whole buffer"
  // when the file (of the length it had when opened) ends first. Throws
  // std::bad_alloc when the window's buffer cannot be made.
  std::expected<std::span<const std::uint8_t>, IoError> view_at(std::uint64_t offset,
                                                                std::size_t length);

  // Fills `into` from absolute byte `offset`, as ReadOnlyFile::read_exact_at
  // does, with the errors of view_at.
  std::expected<void, IoError> read_exact_at(std::uint64_t offset, std::span<std::uint8_t> into);

 private:
  const ReadOnlyFile& file_;
  std::uint64_t file_length_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t start_ = 0;  // file offset of buffer_[0]
  std::size_t length_ = 0;   // bytes of buffer_ holding the file from start_
  std::size_t fill_ = MINIMUM_FILL;
};

}  // namespace brackenmoor_dat
