/*
 * Merges a batch's pieces into runs and reads each run with one call. After sorting, a single pass
 * over the pieces either sends a large one straight to its destination or grows a run, reads it
 * into `staging` and copies its pieces out. The first error ends the pass, with the destinations
 * of earlier runs already filled.
 */
#include "planned_reads.hpp"

#include <algorithm>
#include <cstring>

namespace brackenmoor_dat {

std::expected<void, IoError> read_planned_pieces(const ReadOnlyFile& file,
                                                 std::vector<PlannedPiece>& pieces,
                                                 std::size_t most_read,
                                                 std::vector<std::uint8_t>& staging,
                                                 const ReadStop& stop) {
  std::ranges::sort(pieces, {}, &PlannedPiece::offset);
  const auto read = [&](std::uint64_t offset,
                        std::span<std::uint8_t> into) -> std::expected<void, IoError> {
    if (stop.requested()) return std::unexpected(ReadStop::stopped_error());
    return file.read_exact_at(offset, into);
  };
  for (std::size_t first = 0; first < pieces.size();) {
    const PlannedPiece& start = pieces[first];
    if (start.length >= most_read) {
      if (auto done = read(start.offset, std::span(start.destination, start.length)); !done) {
        return done;
      }
      ++first;
      continue;
    }
    // Pieces [first, last) are read at once, from start.offset to end.
    std::uint64_t end = start.offset + start.length;
    std::uint64_t useful = start.length;
    std::size_t last = first + 1;
    for (; last < pieces.size(); ++last) {
      const PlannedPiece& next = pieces[last];
      const std::uint64_t next_end = std::max(end, next.offset + next.length);
      // An overlap or repeat has gap 0. With 100-byte pieces at 0, 180 and 500, the first two join
      // (gap 80, useful 100), while the third, 220 past the end at 280 with 200 useful, starts the
      // next run.
      const std::uint64_t gap = next.offset > end ? next.offset - end : 0;
      if (next.length >= most_read || gap > useful || next_end - start.offset > most_read) break;
      useful += next.length;
      end = next_end;
    }
    const auto length = static_cast<std::size_t>(end - start.offset);
    // Only grows, so later runs and calls can reuse it.
    if (staging.size() < length) staging.resize(length);
    if (auto done = read(start.offset, std::span(staging).first(length)); !done) return done;
    for (std::size_t piece = first; piece < last; ++piece) {
      std::memcpy(pieces[piece].destination, staging.data() + (pieces[piece].offset - start.offset),
                  pieces[piece].length);
    }
    first = last;
  }
  return {};
}

}  // namespace brackenmoor_dat
