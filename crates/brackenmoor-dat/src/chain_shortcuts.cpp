#include "chain_shortcuts.hpp"

namespace brackenmoor_dat {

void ChainShortcuts::learn(std::uint32_t block, const Shortcut& shortcut) {
  if (shortcuts_.size() < MOST_SHORTCUTS) {
    shortcuts_.insert_or_assign(block, shortcut);
    const std::size_t bit = filter_bit(block);
    filter_[bit / 64] |= std::uint64_t{1} << (bit % 64);
  } else if (const auto known = shortcuts_.find(block); known != shortcuts_.end()) {
    known->second = shortcut;
  }
}

void ChainShortcuts::Walker::end_walk(std::uint32_t block, std::uint64_t consumed) {
  for (const Checkpoint& checkpoint : checkpoints_) {
    // A checkpoint at the very end knows nothing (and a shortcut of no blocks
    // would send a walk nowhere).
    if (checkpoint.consumed < consumed) {
      table_.learn(checkpoint.block, Shortcut{consumed - checkpoint.consumed, block, false});
    }
  }
  checkpoints_.clear();
}

void ChainShortcuts::Walker::end_walk_endless() {
  for (const Checkpoint& checkpoint : checkpoints_) {
    table_.learn(checkpoint.block, Shortcut{0, 0, true});
  }
  checkpoints_.clear();
}

}  // namespace brackenmoor_dat
