#include "read_window.hpp"

#include <algorithm>
#include <cstring>

namespace brackenmoor_dat {

std::expected<void, IoError> ReadWindow::read_exact_at(std::uint64_t offset,
                                                       std::span<std::uint8_t> into) {
  if (into.empty()) return {};
  if (offset >= start_ && offset - start_ <= length_ &&
      into.size() <= length_ - (offset - start_)) {
    std::memcpy(into.data(), buffer_.data() + (offset - start_), into.size());
    return {};
  }
  if (into.size() > MAXIMUM_FILL / 2) return file_.read_exact_at(offset, into);

  const bool continues = length_ != 0 && offset >= start_ && offset - start_ <= length_ + fill_;
  fill_ = continues ? std::min(fill_ * 2, MAXIMUM_FILL) : MINIMUM_FILL;
  length_ = 0;
  if (offset >= file_length_) return std::unexpected(IoError::fill_whole_buffer());
  const std::size_t length = static_cast<std::size_t>(
      std::min<std::uint64_t>(std::max(fill_, into.size()), file_length_ - offset));
  if (buffer_.size() < length) buffer_.resize(MAXIMUM_FILL);
  if (auto read = file_.read_exact_at(offset, std::span(buffer_).first(length)); !read) return read;
  start_ = offset;
  length_ = length;
  if (into.size() > length) return std::unexpected(IoError::fill_whole_buffer());
  std::memcpy(into.data(), buffer_.data(), into.size());
  return {};
}

}  // namespace brackenmoor_dat
