// ChainEnds: where the block chains of an archive without payloads end. With
// a block size of 4 a chain adds nothing until its last block, so every read
// must follow every link; when many files or directory nodes share one long
// chain, remembering where its walks stopped keeps the total work linear.
#pragma once

#include <algorithm>
#include <cstdint>
#include <expected>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <brackenmoor_dat/io_error.hpp>

#include "cycle_detector.hpp"

namespace brackenmoor_dat {

// Block offsets hashed with a key drawn once per table, so that offsets picked
// by an archive's author cannot pile up in one bucket.
class SeededOffsetHash {
 public:
  SeededOffsetHash();

  std::size_t operator()(std::uint32_t offset) const noexcept;

 private:
  std::uint64_t seed_;
};

// Per open archive: for blocks met by earlier walks, the block where their
// chain stops. Records every CHECKPOINT_INTERVAL-th block of a walk, so a
// later walk that joins a known chain follows at most that many links before
// it learns the end; memory stays a fraction of the link bytes read. Safe to
// use from several threads at once.
class ChainEnds {
 public:
  // A walk joining a known chain follows at most this many links.
  static constexpr std::uint64_t CHECKPOINT_INTERVAL = 16;

  // The block where the chain through `start` stops: the first block whose
  // link is 0 or lies past the end of the file (its read fails with
  // UnexpectedEof), or, for a chain that loops, the lowest block of its loop,
  // whichever block the chain enters the loop by and whatever was walked
  // before. Reading that block's link again tells which. `read_link(offset)`
  // returns the std::expected<std::uint32_t, IoError> link of the block at
  // `offset`; any other read failure is returned and nothing is recorded.
  template <typename ReadLink>
  std::expected<std::uint32_t, IoError> last_block(std::uint32_t start, ReadLink&& read_link);

 private:
  std::mutex mutex_;
  std::unordered_map<std::uint32_t, std::uint32_t, SeededOffsetHash> ends_;
  std::vector<std::uint32_t> checkpoints_;  // the walk in progress, under the lock
};

// The lowest block of the loop of `length` blocks through `block`, found by
// following its links once around; `read_link` as for ChainEnds::last_block.
template <typename ReadLink>
std::expected<std::uint32_t, IoError> lowest_block_of_loop(std::uint32_t block,
                                                           std::uint64_t length,
                                                           ReadLink&& read_link);

template <typename ReadLink>
std::expected<std::uint32_t, IoError> ChainEnds::last_block(std::uint32_t start,
                                                            ReadLink&& read_link) {
  const std::lock_guard lock(mutex_);
  checkpoints_.clear();
  CycleDetector cycle(start);
  std::uint32_t block = start;
  std::uint32_t end = start;
  for (std::uint64_t step = 0;; ++step) {
    if (const auto known = ends_.find(block); known != ends_.end()) {
      end = known->second;
      break;
    }
    if (step % CHECKPOINT_INTERVAL == 0) checkpoints_.push_back(block);
    const auto link = read_link(block);
    if (!link && link.error().kind() != IoErrorKind::UnexpectedEof) {
      return std::unexpected(link.error());
    }
    if (!link || *link == 0) {
      end = block;
      break;
    }
    if (cycle.revisits(*link)) {
      auto lowest = lowest_block_of_loop(*link, cycle.loop_length(), read_link);
      if (!lowest) return std::unexpected(std::move(lowest).error());
      end = *lowest;
      break;
    }
    block = *link;
  }
  for (const std::uint32_t checkpoint : checkpoints_) ends_.try_emplace(checkpoint, end);
  return end;
}

template <typename ReadLink>
std::expected<std::uint32_t, IoError> lowest_block_of_loop(std::uint32_t block,
                                                           std::uint64_t length,
                                                           ReadLink&& read_link) {
  std::uint32_t lowest = block;
  for (std::uint64_t step = 1; step < length; ++step) {
    auto link = read_link(block);
    if (!link) return std::unexpected(std::move(link).error());
    block = *link;
    lowest = std::min(lowest, block);
  }
  return lowest;
}

}  // namespace brackenmoor_dat
