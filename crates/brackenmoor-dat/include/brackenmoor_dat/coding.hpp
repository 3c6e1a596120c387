/// \file
/// Little-endian fixed-width integers as stored in an archive.
#pragma once

#include <cstdint>
#include <span>

namespace brackenmoor_dat {

/// The unsigned 32-bit little-endian value in the first four bytes of `bytes`.
constexpr std::uint32_t decode_fixed32(std::span<const std::uint8_t, 4> bytes) noexcept {
  return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
         (static_cast<std::uint32_t>(bytes[2]) << 16) |
         (static_cast<std::uint32_t>(bytes[3]) << 24);
}

/// Writes `value` little-endian into the four bytes of `into`.
constexpr void encode_fixed32(std::span<std::uint8_t, 4> into, std::uint32_t value) noexcept {
  into[0] = static_cast<std::uint8_t>(value);
  into[1] = static_cast<std::uint8_t>(value >> 8);
  into[2] = static_cast<std::uint8_t>(value >> 16);
  into[3] = static_cast<std::uint8_t>(value >> 24);
}

}  // namespace brackenmoor_dat
