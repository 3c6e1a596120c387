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

#include "read_stop.hpp"

namespace brackenmoor_dat {

// A window of at most MAXIMUM_FILL bytes of a file of known length, which
// serves any read that lies inside it, whichever way the reads step. A read
// outside it refills it from the read's offset, with a fill that adapts to
// what the window served: it doubles (up to MAXIMUM_FILL) only when reads run
// on from the window's end after using most of it, as chains laid out in
// order do, and otherwise shrinks to twice what was served (down to
// MINIMUM_FILL, one page), as scattered chains need. So every read of the file
// is at most four times what the window served from the previous fill, or
// one page, or the read asked for. Not safe for concurrent use.
class ReadWindow {
 public:
  static constexpr std::size_t MINIMUM_FILL = std::size_t{4} << 10;
  static constexpr std::size_t MAXIMUM_FILL = std::size_t{1} << 20;
  // The longest view; longer reads go straight to the file.
  static constexpr std::size_t MAXIMUM_VIEW = MAXIMUM_FILL / 2;

  // Reads `file`, whose length was `file_length` when it was opened, and
  // refuses to read once `stop` (when given) is requested; all must outlive
  // the window.
  ReadWindow(const ReadOnlyFile& file, std::uint64_t file_length,
             const ReadStop* stop = nullptr) noexcept
      : file_(file), file_length_(file_length), stop_(stop) {}

  // The `length` bytes (at most MAXIMUM_VIEW) from absolute byte `offset`,
  // valid until the next call: UnexpectedEof "failed to fill whole buffer"
  // when the file (of the length it had when opened) ends first, Interrupted
  // (ReadStop::stopped_error) when the stop was requested before a read that
  // the view needs, or the error of the read. Throws std::bad_alloc when the
  // window's buffer cannot be made.
  std::expected<std::span<const std::uint8_t>, IoError> view_at(std::uint64_t offset,
                                                                std::size_t length);

  // Fills `into` from absolute byte `offset`, as ReadOnlyFile::read_exact_at
  // does, with the errors of view_at; what does not fit in a view is read
  // straight from the file, in pieces of at most MAXIMUM_FILL with the stop
  // asked between them.
  std::expected<void, IoError> read_exact_at(std::uint64_t offset, std::span<std::uint8_t> into);

  // The reads made of the file so far, and their bytes.
  std::uint64_t reads() const noexcept { return reads_; }
  std::uint64_t bytes_read() const noexcept { return bytes_read_; }

 private:
  // Reads `into` from `offset` of the file, unless the stop is requested.
  std::expected<void, IoError> read_from_file(std::uint64_t offset, std::span<std::uint8_t> into);

  const ReadOnlyFile& file_;
  std::uint64_t file_length_;
  const ReadStop* stop_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t start_ = 0;  // file offset of buffer_[0]
  std::size_t length_ = 0;   // bytes of buffer_ holding the file from start_
  std::size_t fill_ = MINIMUM_FILL;
  std::uint64_t served_ = 0;  // bytes of views served since the last fill
  std::uint64_t reads_ = 0;
  std::uint64_t bytes_read_ = 0;
};

}  // namespace brackenmoor_dat
