// ChainEnds: where the block chains of an archive without payloads end. With
// a block size of 4 a chain adds nothing until its last block, so every read
// must follow every link; when many files or directory nodes share one long
// chain, remembering where its walks stopped keeps the total work linear.
#pragma once

#include <cstdint>
#include <expected>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <brackenmoor_dat/io_error.hpp>

namespace brackenmoor_dat {

// Constant-memory cycle detection over a sequence of block offsets (Brent's
// method): a saved offset that is compared with every later one and moved
// forward after runs of doubling length.
class CycleDetector {
 public:
  explicit CycleDetector(std::uint32_t start) noexcept : saved_(start) {}

  // Records the next offset of the walk; true when the walk has returned to an
  // offset it had already visited.
  bool revisits(std::uint32_t offset) noexcept {
    if (offset == saved_) return true;
    if (++steps_ == run_length_) {
      saved_ = offset;
      steps_ = 0;
      run_length_ *= 2;
    }
    return false;
  }

 private:
  std::uint32_t saved_;
  std::uint64_t steps_ = 0;
  std::uint64_t run_length_ = 1;
};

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
  // UnexpectedEof), or, for a chain that loops, a block of its loop. Reading
  // that block's link again tells which. `read_link(offset)` returns the
  // std::expected<std::uint32_t, IoError> link of the block at `offset`; any
  // other read failure is returned and nothing is recorded.
  template <typename ReadLink>
  std::expected<std::uint32_t, IoError> last_block(std::uint32_t start, ReadLink&& read_link);

 private:
  std::mutex mutex_;
  std::unordered_map<std::uint32_t, std::uint32_t, SeededOffsetHash> ends_;
  std::vector<std::uint32_t> checkpoints_;  // the walk in progress, under the lock
};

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
      end = *link;
      break;
    }
    block = *link;
  }
  for (const std::uint32_t checkpoint : checkpoints_) ends_.try_emplace(checkpoint, end);
  return end;
}

}  // namespace brackenmoor_dat
