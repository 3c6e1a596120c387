#include "directory_chain_reader.hpp"

#include <algorithm>
#include <cstring>

#include <brackenmoor_dat/coding.hpp>

#include "window_chains.hpp"

namespace brackenmoor_dat {
namespace {

// A node spanning more blocks than this is read through the window.
constexpr std::uint32_t MOST_BLOCKS_READ_ONE_BY_ONE = 4;

}  // namespace

DirectoryChainReader::DirectoryChainReader(const ReadOnlyFile& file,
                                           const ChainLayout& layout) noexcept
    : file_(file),
      layout_(layout),
      // The payload wraps to more than any node for block sizes below 4.
      through_window_(layout.block_size - BLOCK_LINK_SIZE <
                      NODE_SIZE / MOST_BLOCKS_READ_ONE_BY_ONE),
      window_(file, layout.file_length) {}

std::expected<void, DatError> DirectoryChainReader::read_node(
    std::uint32_t offset, std::span<std::uint8_t, NODE_SIZE> into) {
  return through_window_ ? read_through_window(offset, into) : read_by_blocks(offset, into);
}

std::expected<void, DatError> DirectoryChainReader::read_through_window(
    std::uint32_t offset, std::span<std::uint8_t, NODE_SIZE> into) {
  return stored_bytes_into(layout_, window_, DatFileEntry{.offset = offset, .size = NODE_SIZE},
                           into);
}

std::expected<void, DatError> DirectoryChainReader::read_by_blocks(
    std::uint32_t offset, std::span<std::uint8_t, NODE_SIZE> into) {
  const std::uint32_t payload = layout_.block_size - BLOCK_LINK_SIZE;
  std::size_t written = 0;
  const auto read_link = [&](std::uint32_t block) -> std::expected<std::uint32_t, IoError> {
    // The link and as much payload as the node still needs, in one read that
    // stops at the end of the file.
    const std::uint64_t wanted =
        BLOCK_LINK_SIZE + std::min<std::uint64_t>(payload, NODE_SIZE - written);
    const std::uint64_t available = block < layout_.file_length ? layout_.file_length - block : 0;
    const auto length = static_cast<std::size_t>(std::min(wanted, available));
    block_data_length_ = 0;
    if (length >= BLOCK_LINK_SIZE && file_.read_exact_at(block, std::span(block_).first(length))) {
      block_data_offset_ = std::uint64_t{block} + BLOCK_LINK_SIZE;
      block_data_length_ = length - BLOCK_LINK_SIZE;
      return decode_fixed32(std::span(block_).first<BLOCK_LINK_SIZE>());
    }
    // A read that fails, or a link cut by the end of the file, is read as
    // read_file_data reads it, for the same error.
    const auto read_at = [this](std::uint32_t position, std::span<std::uint8_t> target) {
      return file_.read_exact_at(position, target);
    };
    return read_block_link(read_at, block);
  };
  ChainSink sink{
      [&](std::uint32_t data_offset, std::uint32_t length) -> std::expected<void, IoError> {
        const auto target = into.subspan(written, length);
        written += length;
        // The data offset wraps like the stored offsets; the block's read did not.
        if (data_offset == block_data_offset_ && length <= block_data_length_) {
          std::memcpy(target.data(), block_.data() + BLOCK_LINK_SIZE, length);
          return {};
        }
        return file_.read_exact_at(data_offset, target);
      },
      [&](const ChainLoop& loop, std::uint32_t length) -> std::expected<void, IoError> {
        repeat_period(into, written, static_cast<std::size_t>(loop.period), length);
        written += length;
        return {};
      }};
  return walk_block_chain(layout_, read_link, sink, offset, NODE_SIZE);
}

}  // namespace brackenmoor_dat
