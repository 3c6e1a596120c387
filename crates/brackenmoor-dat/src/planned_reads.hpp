// Planned reads: the pieces of payload that a batch of files needs, known in
// advance (from a LinkMap), read in the order of their offsets, with pieces
// close enough together read at once, so that a batch costs a few large
// reads wherever its blocks lie.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include <brackenmoor_dat/io_error.hpp>
#include <brackenmoor_dat/read_only_file.hpp>

#include "read_stop.hpp"

namespace brackenmoor_dat {

// `length` bytes of the archive from `offset`, to be copied to `destination`.
struct PlannedPiece {
  std::uint64_t offset;
  std::uint32_t length;
  std::uint8_t* destination;
};

// Reads the archive's bytes into every piece. Pieces are taken in the order
// of their offsets (`pieces` is sorted); neighbours are read at once as long
// as the bytes between them are no more than those of the pieces so far and
// the read stays within `most_read` bytes, so that the bytes read are at most
// twice those of the pieces; a piece of at least `most_read` bytes is read
// straight into its destination. `staging` holds the merged reads. `stop` is
// asked before each read. Fails with the first read's error (Interrupted once
// `stop` is requested); every piece must lie within the file.
std::expected<void, IoError> read_planned_pieces(const ReadOnlyFile& file,
                                                 std::vector<PlannedPiece>& pieces,
                                                 std::size_t most_read,
                                                 std::vector<std::uint8_t>& staging,
                                                 const ReadStop& stop);

}  // namespace brackenmoor_dat
