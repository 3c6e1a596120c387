/*
 * Fills a table of block links by letting several threads share one pass over the file. The
 * geometry is checked first, then an atomic counter hands out read numbers, and each thread
 * decodes the links from its own buffer into the shared table. Results are looked at only once the
 * helpers are joined.
 */
#include "link_map.hpp"

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>

#include <brackenmoor_dat/archive_format.hpp>
#include <brackenmoor_dat/coding.hpp>

namespace brackenmoor_dat {

std::optional<std::expected<LinkMap, IoError>> LinkMap::learn(
    const ReadOnlyFile& file, std::uint64_t file_length, std::uint32_t block_size,
    std::uint32_t residue, const ReadStop& stop, unsigned threads) {
  // Blocks lie below 4 GiB, and their links within the file.
  const std::uint64_t end =
      std::min(file_length, std::uint64_t{std::numeric_limits<std::uint32_t>::max()} + 1);
  // These checks also keep the subtraction below from wrapping around.
  if (block_size < BLOCK_LINK_SIZE || residue >= block_size ||
      end < residue + std::uint64_t{BLOCK_LINK_SIZE}) {
    return std::nullopt;
  }
  // Counts blocks whose whole link fits: with end 1000, residue 100, 256-byte blocks and 4-byte
  // links, 896 / 256 + 1 = 4, at 100, 356, 612 and 868.
  const std::uint64_t blocks = (end - residue - BLOCK_LINK_SIZE) / block_size + 1;
  if (blocks > MOST_BYTES / sizeof(std::uint32_t)) return std::nullopt;
  LinkMap map(block_size, residue, static_cast<std::size_t>(blocks));

  // Each read covers whole blocks; the last block's read may end at its link.
  const std::uint64_t blocks_per_read = std::max<std::uint64_t>(1, PASS_READ / block_size);
  const std::uint64_t reads = (blocks + blocks_per_read - 1) / blocks_per_read;
  std::atomic<std::uint64_t> next_read{0};
  std::mutex failure_mutex;
  std::optional<IoError> failure;
  const auto read_links = [&] {
    std::vector<std::uint8_t> buffer(
        static_cast<std::size_t>(std::min<std::uint64_t>(blocks_per_read * block_size, end)));
    // Each read number goes to one thread, so writes to links_ never overlap and need no lock.
    for (std::uint64_t read = next_read++; read < reads; read = next_read++) {
      const std::uint64_t first = read * blocks_per_read;
      const std::uint64_t count = std::min(blocks_per_read, blocks - first);
      const std::uint64_t offset = residue + first * block_size;
      const auto length = static_cast<std::size_t>(
          std::min<std::uint64_t>(count * block_size, file_length - offset));
      std::expected<void, IoError> done =
          stop.requested() ? std::unexpected(ReadStop::stopped_error())
                           : file.read_exact_at(offset, std::span(buffer).first(length));
      if (!done) {
        const std::lock_guard lock(failure_mutex);
        if (!failure) failure = std::move(done).error();
        // Leaves no reads to claim, so the other threads stop after their current one.
        next_read = reads;
        return;
      }
      for (std::uint64_t block = 0; block < count; ++block) {
        map.links_[static_cast<std::size_t>(first + block)] =
            decode_fixed32(std::span(buffer)
                               .subspan(static_cast<std::size_t>(block * block_size))
                               .first<BLOCK_LINK_SIZE>());
      }
    }
  };
  // Declared after the state read_links captures, so an exception joins the helpers before that
  // state is destroyed.
  std::vector<std::jthread> helpers;
  for (unsigned helper = 1; helper < threads && helper < reads; ++helper) {
    try {
      helpers.emplace_back(read_links);
    } catch (const std::system_error&) {
      break;  // the threads started, and this one, do the reads
    }
  }
  read_links();
  // Destroying a jthread joins it; only then can failure and the map be used without the lock.
  helpers.clear();
  if (failure) return std::unexpected(std::move(*failure));
  return map;
}

}  // namespace brackenmoor_dat
