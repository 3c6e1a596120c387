// TabulationHash: a hash of 32-bit keys (file ids, node offsets) keyed by
// random numbers drawn once per process, for tables whose keys an archive's
// author chooses.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace brackenmoor_dat {

// Simple tabulation hashing: a table of random words for each byte of a key,
// and the words that its four bytes pick, xored. With random tables, linear
// probing takes expected constant time per operation for every set of keys,
// so only someone who knew the tables could crowd a table of them.
class TabulationHash {
 public:
  // Fills the tables from the system's random source, or, without one, from
  // the clock and the address the loader chose.
  TabulationHash() noexcept;

  std::uint32_t operator()(std::uint32_t key) const noexcept {
    return tables_[0][key & 0xFF] ^ tables_[1][(key >> 8) & 0xFF] ^ tables_[2][(key >> 16) & 0xFF] ^
           tables_[3][key >> 24];
  }

  // The slot where the search for `key` starts in a table of
  // 2^`slot_count_bits` slots (at most 2^32): the hash's top bits.
  std::size_t home_slot(std::uint32_t key, std::size_t slot_count_bits) const noexcept {
    return static_cast<std::size_t>((std::uint64_t{(*this)(key)} << slot_count_bits) >> 32);
  }

 private:
  std::array<std::array<std::uint32_t, 256>, 4> tables_;
};

// The hash shared by the tables of this process, drawn on first use.
inline const TabulationHash& process_hash() noexcept {
  static const TabulationHash hash;
  return hash;
}

}  // namespace brackenmoor_dat
