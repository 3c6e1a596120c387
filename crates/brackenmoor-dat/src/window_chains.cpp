/*
 * Reads the chain of blocks that stores an entry through a ReadWindow, in views of limited size.
 * Each entry point gives the shared chain walk a way to read a block's link and a way to take
 * payload bytes; they differ in whether the bytes are collected, copied into the caller's span,
 * dropped after reading or streamed to a sink. Where a walk is given a loop handler, that handler
 * accounts for the bytes still due once the chain has come round to a block again.
 */
#include "window_chains.hpp"

#include <algorithm>

namespace brackenmoor_dat {
namespace {

// A loop's period is gathered into memory, to be repeated from there, when
// it is at most this long; a longer one is walked round again.
constexpr std::uint64_t LONGEST_GATHERED_PERIOD = std::uint64_t{1} << 20;

// Hands the `length` bytes at `offset` to `use(std::span<const std::uint8_t>)`,
// which returns std::expected<void, IoError>, in views of the window, front
// to back.
template <typename Use>
std::expected<void, IoError> view_through_window(ReadWindow& window, std::uint64_t offset,
                                                 std::uint64_t length, const Use& use) {
  // A length of 0 reads nothing and does not call use. The first error, from the window or from
  // use, ends the loop, so use may already have taken earlier pieces.
  while (length > 0) {
    const auto piece =
        static_cast<std::size_t>(std::min<std::uint64_t>(length, ReadWindow::MAXIMUM_VIEW));
    auto view = window.view_at(offset, piece);
    if (!view) return std::unexpected(std::move(view).error());
    if (auto used = use(*view); !used) return used;
    offset += piece;
    length -= piece;
  }
  return {};
}

// Hands `length` more bytes of the loop `loop`, which a walk of blocks with
// `payload` bytes each has just been round, to `sink`.
std::expected<void, IoError> stream_repeat(ReadWindow& window, std::uint32_t payload,
                                           const ChainLoop& loop, std::uint64_t length,
                                           const ChainBytesSink& sink) {
  std::vector<std::uint8_t> period;
  const bool gathered = loop.period <= LONGEST_GATHERED_PERIOD;
  if (gathered) period.reserve(static_cast<std::size_t>(loop.period));
  const auto gather = [&](std::span<const std::uint8_t> piece) -> std::expected<void, IoError> {
    period.insert(period.end(), piece.begin(), piece.end());
    return {};
  };
  // Given the same type as sink so that the conditional below binds a reference to one of the two,
  // without making a temporary.
  const ChainBytesSink gather_sink = gather;
  const ChainBytesSink& round_sink = gathered ? gather_sink : sink;
  // Round the loop's blocks, each giving its whole payload: once into memory
  // for a short period, else for as long as the length asks.
  std::uint32_t block = loop.block;
  // With a payload of 1020 bytes, a loop of three blocks has a period of 3060. For a length of
  // 10000 it is read once, then handed out three times whole (9180 bytes) and once for the last
  // 820.
  std::uint64_t left = gathered ? loop.period : length;
  while (left > 0) {
    auto link = link_through_window(window, block);
    if (!link) return std::unexpected(std::move(link).error());
    const std::uint64_t chunk = std::min<std::uint64_t>(left, payload);
    const std::uint32_t data_offset = block + BLOCK_LINK_SIZE;
    if (auto taken = view_through_window(window, data_offset, chunk, round_sink); !taken) {
      return taken;
    }
    left -= chunk;
    // The link of the loop's last block leads back to loop.block, so a long period is walked again
    // simply by following links until the length is used up.
    block = *link;
  }
  // Starts at 0 when nothing was gathered, because the sink has had its bytes already. Otherwise
  // the period must be longer than 0, or left would never shrink.
  for (left = gathered ? length : 0; left > 0;) {
    const auto piece = std::span<const std::uint8_t>(period).first(
        static_cast<std::size_t>(std::min<std::uint64_t>(left, period.size())));
    if (auto taken = sink(piece); !taken) return taken;
    left -= piece.size();
  }
  return {};
}

}  // namespace

std::expected<std::uint32_t, IoError> link_through_window(ReadWindow& window, std::uint32_t block) {
  const auto read_at = [&window](std::uint32_t offset, std::span<std::uint8_t> into) {
    return window.read_exact_at(offset, into);
  };
  return read_block_link(read_at, block);
}

std::expected<std::vector<std::uint8_t>, DatError> stored_bytes(const ChainLayout& layout,
                                                                ReadWindow& window,
                                                                const DatFileEntry& entry) {
  const auto read_link = [&window](std::uint32_t block) {
    return link_through_window(window, block);
  };
  const auto append_payload = [&window](std::uint32_t data_offset, std::uint32_t length,
                                        std::vector<std::uint8_t>& buffer) {
    return view_through_window(
        window, data_offset, length,
        [&buffer](std::span<const std::uint8_t> piece) -> std::expected<void, IoError> {
          buffer.insert(buffer.end(), piece.begin(), piece.end());
          return {};
        });
  };
  // The payload callback appends to the buffer it is handed, so the order of its calls is the
  // order of the bytes in the result.
  return gather_block_chain(layout, read_link, append_payload, entry.offset, entry.size);
}

// The span must have room for entry.size bytes, as the copy below does not check it. After a
// failure it may hold the front part of the data.
std::expected<void, DatError> stored_bytes_into(const ChainLayout& layout, ReadWindow& window,
                                                const DatFileEntry& entry,
                                                std::span<std::uint8_t> into) {
  const auto read_link = [&window](std::uint32_t block) {
    return link_through_window(window, block);
  };
  // The walk hands over exactly entry.size bytes, front to back.
  std::size_t position = 0;
  ChainSink sink{[&](std::uint32_t data_offset, std::uint32_t length) {
                   return view_through_window(
                       window, data_offset, length,
                       [&](std::span<const std::uint8_t> piece) -> std::expected<void, IoError> {
                         std::ranges::copy(piece, into.begin() + position);
                         position += piece.size();
                         return {};
                       });
                 },
                 [&](const ChainLoop& loop, std::uint32_t length) {
                   // The round just walked is already in the span, so the repeats are made from
                   // memory without reading the file again.
                   repeat_period(into, position, static_cast<std::size_t>(loop.period), length);
                   position += length;
                   return std::expected<void, IoError>{};
                 }};
  return walk_block_chain(layout, read_link, sink, entry.offset, entry.size);
}

std::expected<void, DatError> check_chain(const ChainLayout& layout, ReadWindow& window,
                                          const DatFileEntry& entry,
                                          ChainShortcuts::Walker& shortcuts) {
  const auto read_link = [&window](std::uint32_t block) {
    return link_through_window(window, block);
  };
  ChainSink sink{
      [&](std::uint32_t data_offset, std::uint32_t length) {
        // The bytes are dropped, but each view is still requested, so a payload that cannot be
        // read fails the check. Repeats of a loop need no work, since its blocks were covered on
        // the first round.
        return view_through_window(
            window, data_offset, length,
            [](std::span<const std::uint8_t>) -> std::expected<void, IoError> { return {}; });
      },
      [](const ChainLoop&, std::uint32_t) { return std::expected<void, IoError>{}; }};
  // The caller's walker goes along with the walk, which the other functions here do without.
  return walk_block_chain(layout, read_link, sink, entry.offset, entry.size, shortcuts);
}

// Bytes reach the sink as they are read, so an error can come after part of the entry has been
// delivered; the caller must not take delivered bytes for a complete entry until this succeeds.
std::expected<void, DatError> stream_chain(const ChainLayout& layout, ReadWindow& window,
                                           const DatFileEntry& entry, const ChainBytesSink& sink) {
  const auto read_link = [&window](std::uint32_t block) {
    return link_through_window(window, block);
  };
  ChainSink chain_sink{[&](std::uint32_t data_offset, std::uint32_t length) {
                         return view_through_window(window, data_offset, length, sink);
                       },
                       [&](const ChainLoop& loop, std::uint32_t length) {
                         // Inside a loop each block gives its full payload, the block size less
                         // the link, so that is the step the repeat needs.
                         return stream_repeat(window, layout.block_size - BLOCK_LINK_SIZE, loop,
                                              length, sink);
                       }};
  return walk_block_chain(layout, read_link, chain_sink, entry.offset, entry.size);
}

}  // namespace brackenmoor_dat
