// A file's bytes from its stored bytes, as get_file and the bulk reader give
// them: LRS-decompressed when its entry is flagged compressed.
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include <brackenmoor_dat/dat_file_entry.hpp>
#include <brackenmoor_dat/error.hpp>

namespace brackenmoor_dat {

// The file of `entry` from its `stored` bytes (or their read's error, given
// back unchanged): stored bytes unchanged for a plain file; for a compressed
// one, what utils::decompress_lrs_checked (`checked`: DecompressionFailed for
// a stream short of its declared size) or utils::decompress_lrs makes of
// them. Other (memory exhausted) when the plain file cannot be allocated.
std::expected<std::vector<std::uint8_t>, DatError> decoded_file(
    const DatFileEntry& entry, std::expected<std::vector<std::uint8_t>, DatError> stored,
    bool checked);

}  // namespace brackenmoor_dat
