// ArchiveImage: a growable byte image of an archive file in which a test places
// a header, raw bytes, block chains and directory nodes at chosen offsets,
// sound or damaged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <brackenmoor_dat/dat_header.hpp>
#include <brackenmoor_dat/internal/directory_node.hpp>

namespace brackenmoor_dat::testing {

// Writes `bytes` to a new or truncated file at `path`; the error names the path.
std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            std::span<const std::uint8_t> bytes);

// A byte image that grows (zero-filled) to hold whatever is placed in it.
class ArchiveImage {
 public:
  // An image of `length` zero bytes.
  explicit ArchiveImage(std::size_t length = 0) : bytes_(length) {}

  const std::vector<std::uint8_t>& bytes() const noexcept { return bytes_; }
  std::size_t size() const noexcept { return bytes_.size(); }

  // Cuts or zero-extends the image to `length` bytes.
  void resize(std::size_t length) { bytes_.resize(length); }

  // Appends `length` zero bytes, after padding the image to a multiple of
  // `alignment`; returns the offset of the first appended byte.
  std::uint32_t allocate(std::size_t length, std::size_t alignment = 1);

  // Copies `data` to `offset`.
  void put_bytes(std::uint64_t offset, std::span<const std::uint8_t> data);

  // Writes `value` little-endian at `offset`.
  void put_u32(std::uint64_t offset, std::uint32_t value);

  // Writes `header` at byte 320.
  void put_header(const DatHeader& header);

  // Writes a block chain of `block_size`-byte blocks at `block_offsets`. Block
  // i links to block i + 1; the last block links to `last_link` (0 ends the
  // chain; anything else continues or loops). Each block but the last takes
  // the next block_size - 4 bytes of `data`; the last takes all that is left,
  // past its own end when that is more.
  void put_chain(std::span<const std::uint32_t> block_offsets, std::span<const std::uint8_t> data,
                 std::uint32_t block_size, std::uint32_t last_link = 0);

  // Writes `node` (encode_node) as a block chain, as put_chain does.
  void put_node(std::span<const std::uint32_t> block_offsets, const DirectoryNode& node,
                std::uint32_t block_size);

  // Writes the image to `path`.
  std::expected<void, std::string> write_to(const std::filesystem::path& path) const {
    return write_file(path, bytes_);
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace brackenmoor_dat::testing
