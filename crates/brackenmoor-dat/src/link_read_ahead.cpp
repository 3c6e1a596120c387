#include "link_read_ahead.hpp"

#include <algorithm>
#include <array>
#include <span>

#include <brackenmoor_dat/archive_format.hpp>
#include <brackenmoor_dat/coding.hpp>

namespace brackenmoor_dat {

std::expected<std::uint32_t, IoError> LinkReadAhead::operator()(std::uint32_t block) {
  const bool runs_on = block == next_;
  next_ = std::uint64_t{block} + block_size_;
  if (block >= start_ && block - start_ + BLOCK_LINK_SIZE <= length_) {
    return decode_fixed32(
        std::span<const std::uint8_t>(buffer_).subspan(block - start_).first<BLOCK_LINK_SIZE>());
  }
  // A link alone after a jump; ahead, twice the last read, while the chain
  // runs on (at least two blocks), never past the file's end.
  ahead_ = runs_on ? std::min(std::max<std::size_t>(2 * ahead_, 2 * std::size_t{block_size_}),
                              MOST_AHEAD)
                   : BLOCK_LINK_SIZE;
  const auto read = static_cast<std::size_t>(
      std::min<std::uint64_t>(ahead_, file_length_ > block ? file_length_ - block : 0));
  length_ = 0;
  if (read > BLOCK_LINK_SIZE) {
    if (buffer_.size() < read) buffer_.resize(read);
    if (file_.read_exact_at(block, std::span(buffer_).first(read))) {
      start_ = block;
      length_ = read;
      return decode_fixed32(std::span<const std::uint8_t>(buffer_).first<BLOCK_LINK_SIZE>());
    }
    // Whatever went wrong, the link alone says what its read gives.
  }
  std::array<std::uint8_t, BLOCK_LINK_SIZE> link{};
  if (auto read_link = file_.read_exact_at(block, link); !read_link) {
    return std::unexpected(std::move(read_link).error());
  }
  return decode_fixed32(link);
}

}  // namespace brackenmoor_dat
