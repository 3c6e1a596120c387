/// \file
/// LRS decompression of stored files, and the location of the portal archive.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <brackenmoor_dat/error.hpp>
#include <brackenmoor_dat/export.hpp>

namespace brackenmoor_dat {

/// The environment variable that may name the portal archive.
inline constexpr std::string_view PORTAL_DAT_VARIABLE = "BRACKENMOOR_PORTAL_DAT";

namespace utils {

/// Restores the plain bytes of an LRS-compressed file from its stored bytes:
/// a 4-byte little-endian declared size S, then groups of a flag byte (bits used
/// from 0x80 down) and up to eight tokens, each a literal byte (bit clear) or a
/// two-byte back-reference (bit set: 12-bit distance, 4-bit length - 2).
/// Never fails: damaged or truncated input yields a shorter output (at most S
/// bytes). Input shorter than 4 bytes comes back unchanged. Throws
/// std::bad_alloc only when the output buffer cannot be allocated.
BRACKENMOOR_DAT_EXPORT std::vector<std::uint8_t> decompress_lrs(
    std::span<const std::uint8_t> stored);

/// decompress_lrs for callers that must not take damaged output for the file:
/// the plain bytes only when the stream produced exactly the size it declares,
/// else DecompressionFailed for `file_id` with the declared and produced sizes.
/// Input shorter than 4 bytes declares no size and comes back unchanged, as
/// from decompress_lrs. Throws std::bad_alloc as decompress_lrs does.
BRACKENMOOR_DAT_EXPORT std::expected<std::vector<std::uint8_t>, DatError> decompress_lrs_checked(
    std::uint32_t file_id, std::span<const std::uint8_t> stored);

/// The plain size that the stored bytes of an LRS-compressed file declare in
/// their first LRS_DECLARED_SIZE_LENGTH bytes, without decoding anything;
/// nothing when there are fewer (decompress_lrs gives such input back
/// unchanged). A sound stream decompresses to exactly this many bytes.
BRACKENMOOR_DAT_EXPORT std::optional<std::uint32_t> lrs_declared_size(
    std::span<const std::uint8_t> stored) noexcept;

/// The most plain bytes decompress_lrs can give for a stored file of
/// `stored_size` bytes, whatever it declares: the stored size when it is too
/// short to declare one (it then comes back unchanged), else what its token
/// stream can produce at most (a group of one flag byte and eight two-byte
/// back-references gives 136 bytes). A file's plain size is at most the smaller
/// of this and its declared size, so a damaged declaration of gigabytes in a
/// few stored bytes cannot claim them.
BRACKENMOOR_DAT_EXPORT std::uint64_t most_lrs_plain_size(std::uint64_t stored_size) noexcept;

/// The portal archive's path: the value of BRACKENMOOR_PORTAL_DAT when it is
/// valid UTF-8 and names an existing object (followed through links), else the
/// fallback location when it exists, else nothing. Never prints.
BRACKENMOOR_DAT_EXPORT std::optional<std::filesystem::path> get_portal_dat_path();

/// The fallback location, fixed when the library was built: by default the
/// library's source directory joined with "../../" and "dats/portal.dat" (not
/// normalised); the build setting BRACKENMOOR_DAT_FALLBACK_PORTAL_DAT replaces it.
BRACKENMOOR_DAT_EXPORT std::filesystem::path fallback_portal_dat_path();

}  // namespace utils
}  // namespace brackenmoor_dat
