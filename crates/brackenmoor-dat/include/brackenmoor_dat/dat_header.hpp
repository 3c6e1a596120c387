/// \file
/// DatHeader: the 80-byte archive header, stored at bytes 320 to 399 of the
/// archive file. Nothing before byte 320 is read.
#pragma once

#include <array>
#include <cstdint>
#include <expected>

#include <brackenmoor_dat/archive_format.hpp>
#include <brackenmoor_dat/export.hpp>
#include <brackenmoor_dat/read_error.hpp>
#include <brackenmoor_dat/record_reader.hpp>

namespace brackenmoor_dat {

/// The archive header, fields in file order. Every value is held as read;
/// nothing is validated. `block_size` is the length of one block, its 4-byte
/// link included; `root_offset` is the root directory node's offset (0: none).
struct DatHeader {
  std::uint32_t magic = 0;           ///< At byte 320; held, compared with nothing.
  std::uint32_t block_size = 0;      ///< Length of one block, its BLOCK_LINK_SIZE link included.
  std::uint32_t file_size = 0;       ///< Held; not compared with the file's real length.
  std::uint32_t dataset = 0;         ///< Held.
  std::uint32_t subset = 0;          ///< Held.
  std::uint32_t free_head = 0;       ///< Held.
  std::uint32_t free_tail = 0;       ///< Held.
  std::uint32_t free_count = 0;      ///< Held.
  std::uint32_t root_offset = 0;     ///< Offset of the root directory node; 0: no directory.
  std::uint32_t new_lru = 0;         ///< Held.
  std::uint32_t old_lru = 0;         ///< Held.
  std::uint32_t use_lru = 0;         ///< Held.
  std::uint32_t master_map_id = 0;   ///< Held.
  std::uint32_t engine_version = 0;  ///< Held.
  std::uint32_t game_version = 0;    ///< Held.
  /// Sixteen raw bytes, held as read: not read as text, not trimmed.
  std::array<std::uint8_t, VERSION_STRING_SIZE> version_string{};
  std::uint32_t version_minor = 0;  ///< Held; the header's last field, ending at byte 400.

  /// Headers are equal when every field is.
  friend bool operator==(const DatHeader&, const DatHeader&) = default;
};

/// Decodes a DatHeader at the reader's position (HEADER_SIZE bytes, fields in
/// order). Fails with the reader's error of the first field that cannot be read
/// whole, under the note "While parsing field '{}' in DatHeader": at the end of
/// the data, UnexpectedEof "failed to fill whole buffer" (an integer) or "not
/// enough bytes in reader" (`version_string`). The position then goes back to
/// the header's first byte.
BRACKENMOOR_DAT_EXPORT std::expected<DatHeader, ReadError> decode_header(RecordReader& reader);

}  // namespace brackenmoor_dat
