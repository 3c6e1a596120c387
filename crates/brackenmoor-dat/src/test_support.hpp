// Helpers shared by the library's tests: printing errors in failure reports,
// and placing small archive images in a temporary directory.
#pragma once

#include <cstdint>
#include <expected>
#include <ostream>
#include <string_view>
#include <vector>

#include <brackenmoor_dat/brackenmoor_dat.hpp>
#include <brackenmoor_dat/testing/archive_image.hpp>
#include <brackenmoor_dat/testing/temporary_directory.hpp>

namespace brackenmoor_dat {

// Shows errors by their debug form in test failure reports.
inline void PrintTo(const DatError& error, std::ostream* stream) { *stream << error.debug(); }
inline void PrintTo(const ReadError& error, std::ostream* stream) { *stream << error.debug(); }
inline void PrintTo(const IoError& error, std::ostream* stream) { *stream << error.debug(); }

namespace test_support {

// A block size large enough for a directory node to fit in one block.
inline constexpr std::uint32_t NODE_BLOCK_SIZE = 1720;

// The bytes of `text`.
inline std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

// `length` bytes of a pattern that differs from block to block.
inline std::vector<std::uint8_t> patterned_bytes(std::size_t length, std::uint8_t seed = 1) {
  std::vector<std::uint8_t> bytes(length);
  for (std::size_t index = 0; index < length; ++index) {
    bytes[index] = static_cast<std::uint8_t>(index * 7 + seed + index / 251);
  }
  return bytes;
}

// A header with `block_size` and `root_offset`, all else zero.
inline DatHeader header_with(std::uint32_t block_size, std::uint32_t root_offset) {
  return DatHeader{.block_size = block_size, .root_offset = root_offset};
}

// An entry for a plain file.
inline DatFileEntry entry_for(std::uint32_t id, std::uint32_t offset = 0, std::uint32_t size = 0,
                              std::uint32_t bit_flags = 0) {
  return DatFileEntry{.bit_flags = bit_flags, .id = id, .offset = offset, .size = size};
}

// Appends `node` to `image` as a one-block chain of NODE_BLOCK_SIZE; returns its offset.
inline std::uint32_t append_node(testing::ArchiveImage& image, const DirectoryNode& node) {
  const std::uint32_t offset = image.allocate(NODE_BLOCK_SIZE);
  const std::uint32_t blocks[] = {offset};
  image.put_node(blocks, node, NODE_BLOCK_SIZE);
  return offset;
}

// Appends `data` to `image` as a one-block chain; returns its offset.
inline std::uint32_t append_file(testing::ArchiveImage& image, std::span<const std::uint8_t> data) {
  const std::uint32_t offset = image.allocate(4 + data.size());
  const std::uint32_t blocks[] = {offset};
  image.put_chain(blocks, data, NODE_BLOCK_SIZE);
  return offset;
}

// A node holding `entries` and, in slots 0 onwards, `branches`.
inline DirectoryNode node_with(std::initializer_list<DatFileEntry> entries,
                               std::initializer_list<std::uint32_t> branches = {}) {
  DirectoryNode node;
  node.entry_count = static_cast<std::uint32_t>(entries.size());
  std::ranges::copy(entries, node.entry_slots.begin());
  std::ranges::copy(branches, node.branches.begin());
  return node;
}

// Writes `image` as "archive.dat" in `directory` and opens it.
inline std::expected<DatDatabase, DatError> open_image(
    const testing::ArchiveImage& image, const testing::TemporaryDirectory& directory) {
  const auto path = directory / "archive.dat";
  if (auto written = image.write_to(path); !written) {
    return std::unexpected(DatError::Other{written.error()});
  }
  return DatDatabase::open(path);
}

}  // namespace test_support
}  // namespace brackenmoor_dat
