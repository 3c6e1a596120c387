// DatFileEntry: one 24-byte directory entry, naming a file and its block chain.
#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include <brackenmoor_dat/export.hpp>
#include <brackenmoor_dat/read_error.hpp>
#include <brackenmoor_dat/record_reader.hpp>

namespace brackenmoor_dat {

// Length of one directory entry on disk: six 4-byte integers.
inline constexpr std::uint32_t FILE_ENTRY_SIZE = 24;
// Bit of `bit_flags` that marks a file stored LRS-compressed.
inline constexpr std::uint32_t COMPRESSED_FLAG = 0x1;

// A directory entry, fields in file order. `offset` is the first block of the
// file's chain and `size` the count of stored bytes (compressed length for a
// compressed file); `timestamp`, `version` and the other flag bits are held.
struct DatFileEntry {
  std::uint32_t bit_flags = 0;
  std::uint32_t id = 0;
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
  std::uint32_t timestamp = 0;
  std::uint32_t version = 0;

  // True when the stored bytes are LRS-compressed.
  bool is_compressed() const noexcept { return (bit_flags & COMPRESSED_FLAG) != 0; }

  friend bool operator==(const DatFileEntry&, const DatFileEntry&) = default;
};

// Decodes a DatFileEntry at the reader's position; failures carry the note
// "While parsing field '{}' in DatFileEntry".
BRACKENMOOR_DAT_EXPORT std::expected<DatFileEntry, ReadError> decode_file_entry(
    RecordReader& reader);

// Decodes the DatFileEntry whose 24 bytes lie whole in `bytes`; with no end of
// data to meet, it cannot fail. Gives what decode_file_entry(RecordReader&) gives.
BRACKENMOOR_DAT_EXPORT DatFileEntry
decode_file_entry(std::span<const std::uint8_t, FILE_ENTRY_SIZE> bytes) noexcept;

}  // namespace brackenmoor_dat
