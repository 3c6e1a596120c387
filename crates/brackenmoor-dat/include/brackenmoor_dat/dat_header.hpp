// DatHeader: the 80-byte archive header, stored at bytes 320 to 399 of the
// archive file. Nothing before byte 320 is read.
#pragma once

#include <array>
#include <cstdint>
#include <expected>

#include <brackenmoor_dat/export.hpp>
#include <brackenmoor_dat/read_error.hpp>
#include <brackenmoor_dat/record_reader.hpp>

namespace brackenmoor_dat {

// Absolute file offset of the header's first byte.
inline constexpr std::uint32_t HEADER_OFFSET = 320;
// Length of the header: sixteen 4-byte integers and the 16-byte version string.
inline constexpr std::uint32_t HEADER_SIZE = 80;
// Length of the raw `version_string` field.
inline constexpr std::size_t VERSION_STRING_SIZE = 16;

// The archive header, fields in file order. Every value is held as read;
// nothing is validated. `block_size` is the length of one block, its 4-byte
// link included; `root_offset` is the root directory node's offset (0: none).
struct DatHeader {
  std::uint32_t magic = 0;
  std::uint32_t block_size = 0;
  std::uint32_t file_size = 0;
  std::uint32_t dataset = 0;
  std::uint32_t subset = 0;
  std::uint32_t free_head = 0;
  std::uint32_t free_tail = 0;
  std::uint32_t free_count = 0;
  std::uint32_t root_offset = 0;
  std::uint32_t new_lru = 0;
  std::uint32_t old_lru = 0;
  std::uint32_t use_lru = 0;
  std::uint32_t master_map_id = 0;
  std::uint32_t engine_version = 0;
  std::uint32_t game_version = 0;
  std::array<std::uint8_t, VERSION_STRING_SIZE> version_string{};
  std::uint32_t version_minor = 0;

  friend bool operator==(const DatHeader&, const DatHeader&) = default;
};

// Decodes a DatHeader at the reader's position; failures carry the note
// "While parsing field '{}' in DatHeader".
BRACKENMOOR_DAT_EXPORT std::expected<DatHeader, ReadError> decode_header(RecordReader& reader);

}  // namespace brackenmoor_dat
