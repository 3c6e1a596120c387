/*
 * Lays headers, block chains and directory nodes into one growing byte buffer, and writes finished
 * bytes to disk. The put methods all end in put_bytes, which takes absolute offsets, so pieces can
 * be placed in any order and a later write replaces what it overlaps.
 */
#include <brackenmoor_dat/testing/archive_image.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include <fmt/format.h>

#include <brackenmoor_dat/archive_format.hpp>
#include <brackenmoor_dat/coding.hpp>
#include <brackenmoor_dat/testing/encoders.hpp>

namespace brackenmoor_dat::testing {

std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            std::span<const std::uint8_t> bytes) {
  std::ofstream stream(path, std::ios::binary | std::ios::trunc);
  stream.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, so the one check after it catches a failed open, write
  // or flush.
  stream.close();
  if (!stream) {
    return std::unexpected(fmt::format("cannot write {} bytes to {}: {}", bytes.size(),
                                       path.string(), std::strerror(errno)));
  }
  return {};
}

std::uint32_t ArchiveImage::allocate(std::size_t length, std::size_t alignment) {
  // Rounds the end of the image up to the alignment, which must not be 0: 10 bytes aligned to 8
  // start at 16, and the skipped bytes are 0.
  const std::size_t start = (bytes_.size() + alignment - 1) / alignment * alignment;
  bytes_.resize(start + length);
  return static_cast<std::uint32_t>(start);
}

void ArchiveImage::put_bytes(std::uint64_t offset, std::span<const std::uint8_t> data) {
  const std::size_t start = static_cast<std::size_t>(offset);
  // Growing may move the buffer, so `data` must not be a view of this image.
  if (bytes_.size() < start + data.size()) bytes_.resize(start + data.size());
  std::ranges::copy(data, bytes_.begin() + static_cast<std::ptrdiff_t>(start));
}

void ArchiveImage::put_u32(std::uint64_t offset, std::uint32_t value) {
  std::array<std::uint8_t, 4> bytes{};
  encode_fixed32(bytes, value);
  put_bytes(offset, bytes);
}

void ArchiveImage::put_header(const DatHeader& header) {
  put_bytes(HEADER_OFFSET, encode_header(header));
}

void ArchiveImage::put_chain(std::span<const std::uint32_t> block_offsets,
                             std::span<const std::uint8_t> data, std::uint32_t block_size,
                             std::uint32_t last_link) {
  const std::size_t payload = block_size - BLOCK_LINK_SIZE;
  std::size_t position = 0;
  for (std::size_t index = 0; index < block_offsets.size(); ++index) {
    const bool last = index + 1 == block_offsets.size();
    put_u32(block_offsets[index], last ? last_link : block_offsets[index + 1]);
    // The last block takes all that is left, even beyond `payload`; with block size 4 the earlier
    // blocks carry nothing and it holds everything. With block size 64, 150 bytes over three
    // blocks split as 60, 60 and 30.
    const std::size_t piece =
        last ? data.size() - position : std::min(payload, data.size() - position);
    put_bytes(std::uint64_t{block_offsets[index]} + BLOCK_LINK_SIZE, data.subspan(position, piece));
    position += piece;
  }
}

void ArchiveImage::put_node(std::span<const std::uint32_t> block_offsets, const DirectoryNode& node,
                            std::uint32_t block_size) {
  put_chain(block_offsets, encode_node(node), block_size);
}

}  // namespace brackenmoor_dat::testing
