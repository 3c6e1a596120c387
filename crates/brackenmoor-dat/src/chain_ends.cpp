#include "chain_ends.hpp"

#include <random>

namespace brackenmoor_dat {

SeededOffsetHash::SeededOffsetHash() {
  std::random_device device;
  seed_ = (std::uint64_t{device()} << 32) | device();
}

std::size_t SeededOffsetHash::operator()(std::uint32_t offset) const noexcept {
  // The finaliser of SplitMix64: every input bit reaches every output bit.
  std::uint64_t mixed = offset ^ seed_;
  mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9;
  mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EB;
  return static_cast<std::size_t>(mixed ^ (mixed >> 31));
}

}  // namespace brackenmoor_dat
