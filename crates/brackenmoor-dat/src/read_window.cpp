/*
 * Serves views from a buffer and refills it from the asked offset when a view falls outside. Each
 * refill picks its size from `served_`, the bytes handed out since the last one. Both refills and
 * long reads reach the file through `read_from_file`, where the stop is asked and reads are
 * counted.
 */
#include "read_window.hpp"

#include <algorithm>
#include <cstring>

namespace brackenmoor_dat {

std::expected<std::span<const std::uint8_t>, IoError> ReadWindow::view_at(std::uint64_t offset,
                                                                          std::size_t length) {
  // Subtracts before comparing, so a huge `length` can't overflow a sum.
  if (offset >= start_ && offset - start_ <= length_ && length <= length_ - (offset - start_)) {
    served_ += length;
    return std::span<const std::uint8_t>(buffer_).subspan(offset - start_, length);
  }
  // Reads run on when they need the bytes just after the window, having used
  // most of it; a small gap (bytes of files not asked for) still counts.
  const std::uint64_t end = start_ + length_;
  const bool runs_on = length_ != 0 && offset >= start_ && offset + length > end &&
                       offset <= end + fill_ / 4 && served_ >= length_ / 2;
  // A fully served 4096-byte window followed by a view at its end gives a fill of 8192; with
  // `fill_` at 65536, 10000 bytes served and a jump elsewhere, it drops to 20000.
  fill_ = runs_on ? std::min(fill_ * 2, MAXIMUM_FILL)
                  : static_cast<std::size_t>(std::clamp<std::uint64_t>(
                        2 * served_, MINIMUM_FILL, std::max(fill_, MINIMUM_FILL)));
  // Empties the window first, since a failed read may leave the buffer partly overwritten.
  length_ = 0;
  served_ = length;
  if (offset >= file_length_) return std::unexpected(IoError::fill_whole_buffer());
  const std::size_t fill = static_cast<std::size_t>(
      std::min<std::uint64_t>(std::max(fill_, length), file_length_ - offset));
  if (buffer_.size() < fill) buffer_.resize(fill);
  if (auto read = read_from_file(offset, std::span(buffer_).first(fill)); !read) {
    return std::unexpected(std::move(read).error());
  }
  start_ = offset;
  length_ = fill;
  // The window keeps the file's tail, which later shorter views can use.
  if (length > fill) return std::unexpected(IoError::fill_whole_buffer());
  return std::span<const std::uint8_t>(buffer_).first(length);
}

std::expected<void, IoError> ReadWindow::read_exact_at(std::uint64_t offset,
                                                       std::span<std::uint8_t> into) {
  // Succeeds even past the end of the file, where `view_at` would fail.
  if (into.empty()) return {};
  if (into.size() <= MAXIMUM_VIEW) {
    auto view = view_at(offset, into.size());
    if (!view) return std::unexpected(std::move(view).error());
    std::memcpy(into.data(), view->data(), into.size());
    return {};
  }
  while (!into.empty()) {
    const std::size_t piece = std::min(into.size(), MAXIMUM_FILL);
    if (auto read = read_from_file(offset, into.first(piece)); !read) return read;
    offset += piece;
    into = into.subspan(piece);
  }
  return {};
}

std::expected<void, IoError> ReadWindow::read_from_file(std::uint64_t offset,
                                                        std::span<std::uint8_t> into) {
  if (stop_ != nullptr && stop_->requested()) return std::unexpected(ReadStop::stopped_error());
  ++reads_;
  bytes_read_ += into.size();
  return file_.read_exact_at(offset, into);
}

}  // namespace brackenmoor_dat
