// CycleDetector: finds where a walk along links comes back to a block it has
// already visited, in constant memory (Brent's method: a saved offset that is
// compared with every later one and moved forward after runs of doubling
// length). A walk of a tail of t blocks into a loop of l blocks is found out
// within t + 2 l steps or so.
#pragma once

#include <cstdint>

namespace brackenmoor_dat {

class CycleDetector {
 public:
  // A walk that starts at `start`.
  explicit CycleDetector(std::uint32_t start) noexcept : saved_(start) {}

  // Records the next offset of the walk; true when the walk has returned to an
  // offset it had already visited, which is then on its loop.
  bool revisits(std::uint32_t offset) noexcept {
    if (offset == saved_) return true;
    if (++steps_ == run_length_) {
      saved_ = offset;
      steps_ = 0;
      run_length_ *= 2;
    }
    return false;
  }

  // Once revisits has said true: the number of blocks in the loop, the offset
  // passed to it last among them.
  std::uint64_t loop_length() const noexcept { return steps_ + 1; }

 private:
  std::uint32_t saved_;
  std::uint64_t steps_ = 0;  // offsets recorded since saved_
  std::uint64_t run_length_ = 1;
};

}  // namespace brackenmoor_dat
