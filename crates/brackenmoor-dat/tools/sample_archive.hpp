// The sample portal archive: a synthetic archive shaped like a real one, made
// from a seed. Thousands of files under a directory tree four levels deep,
// their blocks scattered, many stored compressed, and a compressed combat
// maneuver table whose stances and motions are the vocabulary's own ids.
#pragma once

#include <cstdint>

#include <brackenmoor_dat/testing/archive_builder.hpp>

namespace brackenmoor_dat::tools {

// The seed the generator uses unless told otherwise.
inline constexpr std::uint64_t DEFAULT_SAMPLE_SEED = 20240611;

// A builder holding the whole sample archive, contents drawn from `seed`: the
// testing library's sample_combat_maneuver_table(seed), compressed, and 3290
// other files in groups by id prefix, about two in five of them compressed.
// Blocks of 1024 bytes in shuffled order.
testing::ArchiveBuilder sample_archive_builder(std::uint64_t seed);

}  // namespace brackenmoor_dat::tools
