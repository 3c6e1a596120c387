// A small seeded pseudo-random generator (SplitMix64) that gives the same
// sequence on every platform and compiler, for reproducible fixtures.
#pragma once

#include <cstdint>

namespace brackenmoor_dat::testing {

// SplitMix64: 64-bit state, one multiply-xorshift step per number.
class Prng {
 public:
  explicit Prng(std::uint64_t seed) noexcept : state_(seed) {}

  // The next 64-bit number.
  std::uint64_t next() noexcept {
    std::uint64_t value = (state_ += 0x9E3779B97F4A7C15ULL);
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ULL;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBULL;
    return value ^ (value >> 31);
  }

  // A number in [0, bound); `bound` must not be 0. The slight modulo bias does
  // not matter for fixtures.
  std::uint64_t below(std::uint64_t bound) noexcept { return next() % bound; }

 private:
  std::uint64_t state_;
};

}  // namespace brackenmoor_dat::testing
