// Helpers shared by the library's tests: printing errors in failure reports,
// and placing small archive images in a temporary directory.
#pragma once

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <expected>
#include <ostream>
#include <span>
#include <string_view>
#include <vector>

#include <brackenmoor_dat/archive_format.hpp>
#include <brackenmoor_dat/brackenmoor_dat.hpp>
#include <brackenmoor_dat/coding.hpp>
#include <brackenmoor_dat/internal/directory_node.hpp>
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

// The `size` bytes of the chain at `offset` of the archive `bytes`, by
// following every link as many times as the size asks, as a walk that knows
// nothing of loops does.
inline std::vector<std::uint8_t> walked_link_by_link(std::span<const std::uint8_t> bytes,
                                                     std::uint32_t block_size, std::uint32_t offset,
                                                     std::uint32_t size) {
  std::vector<std::uint8_t> data;
  std::uint32_t block = offset;
  while (data.size() < size) {
    const std::uint32_t link = decode_fixed32(bytes.subspan(block).first<BLOCK_LINK_SIZE>());
    const std::size_t take =
        link == 0 ? size - data.size()
                  : std::min<std::size_t>(block_size - BLOCK_LINK_SIZE, size - data.size());
    const auto piece = bytes.subspan(block + BLOCK_LINK_SIZE, take);
    data.insert(data.end(), piece.begin(), piece.end());
    block = link;
  }
  return data;
}

// The processor time the whole process spends on `work` (every thread's, so
// that time lost to a busy machine does not count).
template <typename Work>
std::chrono::nanoseconds processor_time_of(Work&& work) {
  const auto now = [] {
    timespec time{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
  };
  const auto start = now();
  work();
  return now() - start;
}

// Appends `node` as a chain of one block, whatever the block size: the
// block's link is 0, so it holds the whole node. Returns its offset.
inline std::uint32_t append_single_block_node(testing::ArchiveImage& image,
                                              const DirectoryNode& node) {
  const std::uint32_t offset = image.allocate(BLOCK_LINK_SIZE + NODE_SIZE);
  const std::uint32_t blocks[] = {offset};
  image.put_node(blocks, node, BLOCK_LINK_SIZE);
  return offset;
}

// The most entries append_two_level_directory places: 61 in a root and 61 in
// each of its 62 leaves.
inline constexpr std::size_t MOST_TWO_LEVEL_ENTRIES = ENTRY_SLOT_COUNT * (BRANCH_SLOT_COUNT + 1);

// Appends a directory holding `entries` (at most MOST_TWO_LEVEL_ENTRIES, ids
// ascending) in single-block nodes: the root holds the first 61, and each
// leaf the next 61. Returns the root's offset.
inline std::uint32_t append_two_level_directory(testing::ArchiveImage& image,
                                                std::span<const DatFileEntry> entries) {
  const auto node_of = [](std::span<const DatFileEntry> slots) {
    DirectoryNode node;
    node.entry_count = static_cast<std::uint32_t>(slots.size());
    std::ranges::copy(slots, node.entry_slots.begin());
    return node;
  };
  const std::size_t in_root = std::min(entries.size(), ENTRY_SLOT_COUNT);
  DirectoryNode root = node_of(entries.first(in_root));
  std::size_t slot = 0;
  for (std::size_t first = in_root; first < entries.size(); first += ENTRY_SLOT_COUNT) {
    const std::size_t count = std::min(entries.size() - first, ENTRY_SLOT_COUNT);
    root.branches[slot++] = append_single_block_node(image, node_of(entries.subspan(first, count)));
  }
  return append_single_block_node(image, root);
}

}  // namespace test_support
}  // namespace brackenmoor_dat
