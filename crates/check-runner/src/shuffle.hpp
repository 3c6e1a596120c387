// The order of a shuffled run, drawn from a seed so that it can be repeated.
#pragma once

#include <cstdint>
#include <span>

#include "selection.hpp"

namespace check_runner {

// Puts `checks` in an order drawn from `seed`; the same seed and checks always
// give the same order.
void shuffle_checks(std::span<SelectedCheck> checks, std::uint64_t seed);

// A seed for --shuffle without --shuffle-seed: the nanoseconds since 1970 by the system clock.
std::uint64_t seed_from_clock();

}  // namespace check_runner
