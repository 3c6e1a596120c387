// A deliberately plain LRS decoder, one byte at a time with no shortcuts, kept
// as the oracle that the library's decompress_lrs is checked against.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace brackenmoor_dat::testing {

// The plain bytes of the LRS stream `stored`, decoded step by step: a 4-byte
// little-endian declared size S, then flag bytes (bits from 0x80 down) each
// governing eight literal (bit clear) or back-reference (bit set) tokens. Stops
// early on a truncated stream, a distance of 0 or a back-reference into an
// empty output; never yields more than S bytes. Input shorter than 4 bytes
// comes back unchanged.
std::vector<std::uint8_t> reference_decompress_lrs(std::span<const std::uint8_t> stored);

}  // namespace brackenmoor_dat::testing
