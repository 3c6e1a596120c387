#include "shuffle.hpp"

#include <chrono>
#include <utility>

namespace check_runner {
namespace {

// The splitmix64 generator: a fast sequence of well-mixed 64-bit numbers from any seed.
class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    state_ += 0x9E3779B97F4A7C15;
    std::uint64_t mixed = state_;
    mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9;
    mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EB;
    return mixed ^ (mixed >> 31);
  }

  // A number in [0, bound), every value equally likely; `bound` must not be 0.
  std::uint64_t below(std::uint64_t bound) {
    // Numbers under 2^64 mod bound would favour the low values, so they are drawn again.
    const std::uint64_t unfair = (0 - bound) % bound;
    while (true) {
      const std::uint64_t drawn = next();
      if (drawn >= unfair) {
        return drawn % bound;
      }
    }
  }

 private:
  std::uint64_t state_;
};

}  // namespace

void shuffle_checks(std::span<SelectedCheck> checks, std::uint64_t seed) {
  SplitMix64 generator(seed);
  for (std::size_t first = 0; first + 1 < checks.size(); ++first) {
    const std::size_t chosen =
        first + static_cast<std::size_t>(generator.below(checks.size() - first));
    std::swap(checks[first], checks[chosen]);
  }
}

std::uint64_t seed_from_clock() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count());
}

}  // namespace check_runner
