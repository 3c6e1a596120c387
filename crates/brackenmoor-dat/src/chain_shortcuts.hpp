// ChainShortcuts: what the walks of one bulk check have learnt of the chains
// they walked. Checking a file needs none of its bytes, only whether its
// chain gives them, so a walk may jump over blocks that an earlier walk found
// whole: blocks that link on and whose payload lies whole in the file. Files
// that share a long chain (thousands of entries along one chain of one-byte
// payloads) are then checked in time linear in the chains' length rather
// than in entries times length.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "chain_ends.hpp"

namespace brackenmoor_dat {

// The table of shortcuts. Walks that may use them go through a Walker each,
// which tells the table what they passed and where they ended:
// walk_block_chain does, given one. Memory stays below MOST_SHORTCUTS
// shortcuts (about 3 MiB), a filter of 128 KiB and the walkers' checkpoints.
// Not safe for concurrent use.
class ChainShortcuts {
 public:
  // From a block on: `blocks` whole blocks, then the block `next`; or, when
  // `endless`, whole blocks forever (the chain loops through whole blocks).
  struct Shortcut {
    std::uint64_t blocks = 0;
    std::uint32_t next = 0;
    bool endless = false;
  };

  // The most shortcuts the table holds; walks beyond it add none.
  static constexpr std::size_t MOST_SHORTCUTS = std::size_t{1} << 16;

  // Walks record every `interval`-th block they step through (at least 1),
  // so that a later walk joining a known chain steps at most that many
  // blocks before it can jump; `blocks` (the blocks of the file) sizes the
  // filter.
  ChainShortcuts(std::uint64_t interval, std::uint64_t blocks)
      : interval_(interval == 0 ? 1 : interval),
        filter_bits_(std::bit_ceil(std::clamp<std::uint64_t>(blocks * 4, 64, MOST_FILTER_BITS))),
        filter_(static_cast<std::size_t>(filter_bits_ / 64)) {}

  // The shortcut from `block`, if a walk has learnt one. Most blocks have
  // none, and most of those are told apart by a bit of a small filter rather
  // than by a search of the table.
  std::optional<Shortcut> find(std::uint32_t block) const {
    if (!may_have_shortcut(block)) return std::nullopt;
    const auto found = shortcuts_.find(block);
    if (found == shortcuts_.end()) return std::nullopt;
    return found->second;
  }

  // One walk at a time through the table: what it passes and where it ends.
  // Several walkers may take turns with walks of their own.
  class Walker {
   public:
    explicit Walker(ChainShortcuts& table) noexcept : table_(table) {}

    // The shortcut from `block`, if a walk has learnt one.
    std::optional<Shortcut> find(std::uint32_t block) const { return table_.find(block); }

    // A walk starts.
    void begin_walk() noexcept {
      checkpoints_.clear();
      steps_ = 0;
    }

    // The walk is at `block`, after `consumed` whole blocks, and steps
    // through it, or jumps from it (`jumps`: through its shortcut).
    void pass(std::uint32_t block, std::uint64_t consumed, bool jumps) {
      if (jumps || steps_++ % table_.interval_ == 0) {
        checkpoints_.push_back(Checkpoint{block, consumed});
      }
    }

    // The walk stops at `block` after `consumed` whole blocks, knowing
    // nothing of `block` itself.
    void end_walk(std::uint32_t block, std::uint64_t consumed);

    // The walk came back to a block it had passed: every block it passed is
    // followed by whole blocks forever.
    void end_walk_endless();

   private:
    struct Checkpoint {
      std::uint32_t block;
      std::uint64_t consumed;
    };

    ChainShortcuts& table_;
    std::vector<Checkpoint> checkpoints_;  // of the walk in progress
    std::uint64_t steps_ = 0;
  };

 private:
  // Sets the shortcut from `block`, unless the table is full and has none for it.
  void learn(std::uint32_t block, const Shortcut& shortcut);

  // The bit of `block` in the filter.
  std::size_t filter_bit(std::uint32_t block) const noexcept {
    return shortcuts_.hash_function()(block) & (filter_bits_ - 1);
  }

  // False when `block` certainly has no shortcut.
  bool may_have_shortcut(std::uint32_t block) const noexcept {
    const std::size_t bit = filter_bit(block);
    return (filter_[bit / 64] >> (bit % 64) & 1) != 0;
  }

  // The most bits of the filter, one set for each block with a shortcut:
  // four for each block of the file, up to a mebibit.
  static constexpr std::uint64_t MOST_FILTER_BITS = std::uint64_t{1} << 20;

  std::uint64_t interval_;
  std::uint64_t filter_bits_;
  std::vector<std::uint64_t> filter_;
  std::unordered_map<std::uint32_t, Shortcut, SeededOffsetHash> shortcuts_;
};

// The shortcuts of walks that may not jump: every call does nothing.
struct NoShortcuts {
  static std::optional<ChainShortcuts::Shortcut> find(std::uint32_t) noexcept { return {}; }
  static void begin_walk() noexcept {}
  static void pass(std::uint32_t, std::uint64_t, bool) noexcept {}
  static void end_walk(std::uint32_t, std::uint64_t) noexcept {}
  static void end_walk_endless() noexcept {}
};

}  // namespace brackenmoor_dat
