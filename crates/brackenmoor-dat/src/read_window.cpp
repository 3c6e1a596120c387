/*
 * Serves small reads from one buffer and refills it when a request is not wholly inside the
 * window. A refill starts at the requested offset and overwrites the buffer, so the old window is
 * dropped even where the two overlap.
 */
#include "read_window.hpp"

#include <algorithm>
#include <cstring>

namespace brackenmoor_dat {

std::expected<std::span<const std::uint8_t>, IoError> ReadWindow::view_at(std::uint64_t offset,
                                                                          std::size_t length) {
  // The order of the tests keeps the unsigned subtractions from wrapping. With start_ 1000 and
  // length_ 16384, offset 17000 leaves 384 bytes, so a 500-byte request misses.
  if (offset >= start_ && offset - start_ <= length_ && length <= length_ - (offset - start_)) {
    return std::span<const std::uint8_t>(buffer_).subspan(offset - start_, length);
  }
  // A gap of up to fill_ bytes past the window's end still counts as continuing.
  const bool continues = length_ != 0 && offset >= start_ && offset - start_ <= length_ + fill_;
  fill_ = continues ? std::min(fill_ * 2, MAXIMUM_FILL) : MINIMUM_FILL;
  // Emptied before the read, so that a failed refill cannot leave the old range describing
  // overwritten bytes.
  length_ = 0;
  if (offset >= file_length_) return std::unexpected(IoError::fill_whole_buffer());
  const std::size_t fill = static_cast<std::size_t>(
      std::min<std::uint64_t>(std::max(fill_, length), file_length_ - offset));
  if (buffer_.size() < fill) buffer_.resize(MAXIMUM_FILL);
  if (auto read = file_.read_exact_at(offset, std::span(buffer_).first(fill)); !read) {
    return std::unexpected(std::move(read).error());
  }
  start_ = offset;
  length_ = fill;
  if (length > fill) return std::unexpected(IoError::fill_whole_buffer());
  return std::span<const std::uint8_t>(buffer_).first(length);
}

std::expected<void, IoError> ReadWindow::read_exact_at(std::uint64_t offset,
                                                       std::span<std::uint8_t> into) {
  if (into.empty()) return {};
  if (into.size() > MAXIMUM_VIEW) return file_.read_exact_at(offset, into);
  auto view = view_at(offset, into.size());
  if (!view) return std::unexpected(std::move(view).error());
  std::memcpy(into.data(), view->data(), into.size());
  return {};
}

}  // namespace brackenmoor_dat
