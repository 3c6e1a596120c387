#include "block_list_reading.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <brackenmoor_dat/archive_format.hpp>

namespace brackenmoor_dat {
namespace {

// The spans of one positioned read: the data of the blocks of a run, with the
// links between them read into a word that nobody looks at.
class RunRead {
 public:
  explicit RunRead(const ReadOnlyFile& file) noexcept : file_(file) {}

  // Adds the `into` bytes at `offset` to the run, after reading the run so far
  // when they do not follow it in the file (at most a link away) or it is full.
  std::expected<void, IoError> add(std::uint64_t offset, std::span<std::uint8_t> into) {
    const bool follows = count_ > 0 && offset >= end_ && offset - end_ <= skipped_.size() &&
                         count_ + 2 <= spans_.size();
    if (!follows) {
      if (auto read = flush(); !read) return read;
      start_ = offset;
    } else if (offset > end_) {
      spans_[count_++] = std::span(skipped_).first(offset - end_);
    }
    spans_[count_++] = into;
    end_ = offset + into.size();
    return {};
  }

  // Reads the run gathered so far.
  std::expected<void, IoError> flush() {
    if (count_ == 0) return {};
    const std::size_t count = std::exchange(count_, 0);
    return file_.read_exact_at(start_, std::span(spans_).first(count));
  }

 private:
  // The most spans one read takes: 128 blocks and the links between them.
  static constexpr std::size_t MOST_SPANS = 256;

  const ReadOnlyFile& file_;
  std::array<std::span<std::uint8_t>, MOST_SPANS> spans_{};
  std::size_t count_ = 0;
  std::uint64_t start_ = 0;
  std::uint64_t end_ = 0;
  std::array<std::uint8_t, BLOCK_LINK_SIZE> skipped_{};
};

}  // namespace

bool is_walkable(const BlockList& blocks) noexcept {
  if (blocks.size == 0) return true;
  if (blocks.data_offsets.empty() || blocks.looping_blocks > blocks.data_offsets.size()) {
    return false;
  }
  return blocks.looping_blocks == 0 || blocks.payload > 0;
}

BlockPiece piece_at(const BlockList& blocks, std::uint64_t position) noexcept {
  const std::uint64_t listed = blocks.data_offsets.size();
  const std::uint64_t payload = blocks.payload;
  const std::uint64_t left_in_chain = blocks.size - position;
  if (blocks.looping_blocks == 0) {
    // The last block gives everything from where the others stop.
    const std::uint64_t last_start = (listed - 1) * payload;
    if (position >= last_start) {
      return {blocks.data_offsets.back() + (position - last_start), left_in_chain};
    }
  }
  std::uint64_t index = position / payload;
  const std::uint64_t within = position % payload;
  if (index >= listed) {
    const std::uint64_t loop = blocks.looping_blocks;
    index = listed - loop + (index - listed) % loop;
  }
  return {blocks.data_offsets[index] + within, std::min(payload - within, left_in_chain)};
}

std::expected<void, IoError> read_block_bytes(const ReadOnlyFile& file, const BlockList& blocks,
                                              std::uint64_t position,
                                              std::span<std::uint8_t> into) {
  RunRead run(file);
  while (!into.empty()) {
    const BlockPiece piece = piece_at(blocks, position);
    const auto length =
        static_cast<std::size_t>(std::min<std::uint64_t>(piece.length, into.size()));
    if (auto added = run.add(piece.offset, into.first(length)); !added) return added;
    into = into.subspan(length);
    position += length;
  }
  return run.flush();
}

}  // namespace brackenmoor_dat
