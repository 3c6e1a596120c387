// Block chains walked through a ReadWindow, for the bulk reader and for the
// directory reader's nodes of many small blocks: a file's stored bytes
// assembled from views of the window, its chain checked, or its bytes handed
// out in pieces. Each gives what the single reads give, errors included.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <vector>

#include <brackenmoor_dat/dat_file_entry.hpp>
#include <brackenmoor_dat/error.hpp>

#include "block_chain.hpp"
#include "chain_shortcuts.hpp"
#include "read_window.hpp"

namespace brackenmoor_dat {

// The link of `block`, read through `window`.
std::expected<std::uint32_t, IoError> link_through_window(ReadWindow& window, std::uint32_t block);

// The stored bytes of `entry`, as read_file_data gives them, assembled from
// views of the window without first zeroing the buffer.
std::expected<std::vector<std::uint8_t>, DatError> stored_bytes(const ChainLayout& layout,
                                                                ReadWindow& window,
                                                                const DatFileEntry& entry);

// stored_bytes written into `into`, of entry.size bytes; on failure, what
// `into` holds is not the file.
std::expected<void, DatError> stored_bytes_into(const ChainLayout& layout, ReadWindow& window,
                                                const DatFileEntry& entry,
                                                std::span<std::uint8_t> into);

// Walks the chain of `entry` as read_file_data does, reading every byte it
// gives but those of blocks that `shortcuts` jump over, as a check does.
std::expected<void, DatError> check_chain(const ChainLayout& layout, ReadWindow& window,
                                          const DatFileEntry& entry,
                                          ChainShortcuts::Walker& shortcuts);

// Receives the bytes of a chain in order, in views valid during the call.
using ChainBytesSink = std::function<std::expected<void, IoError>(std::span<const std::uint8_t>)>;

// Walks the chain of `entry` as read_file_data does, handing its stored bytes
// to `sink` front to back in views of the window (a loop's repeat included),
// in constant memory whatever the size; the first error of the walk or of
// `sink` is returned.
std::expected<void, DatError> stream_chain(const ChainLayout& layout, ReadWindow& window,
                                           const DatFileEntry& entry, const ChainBytesSink& sink);

}  // namespace brackenmoor_dat
