/// \file
/// DatFileEntry: one 24-byte directory entry, naming a file and its block chain.
#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include <brackenmoor_dat/archive_format.hpp>
#include <brackenmoor_dat/export.hpp>
#include <brackenmoor_dat/read_error.hpp>
#include <brackenmoor_dat/record_reader.hpp>

namespace brackenmoor_dat {

/// A directory entry, fields in file order. `offset` is the first block of the
/// file's chain and `size` the count of stored bytes (compressed length for a
/// compressed file); `timestamp`, `version` and the other flag bits are held.
struct DatFileEntry {
  std::uint32_t bit_flags = 0;  ///< Bit 0 (COMPRESSED_FLAG): stored LRS-compressed; others held.
  std::uint32_t id = 0;         ///< The file id, the key of the index.
  std::uint32_t offset = 0;     ///< Absolute offset of the first block of the file's chain.
  std::uint32_t size = 0;       ///< Bytes stored in the chain (compressed length if compressed).
  std::uint32_t timestamp = 0;  ///< Held, not interpreted.
  std::uint32_t version = 0;    ///< Held, not interpreted.

  /// True when the stored bytes are LRS-compressed.
  bool is_compressed() const noexcept { return (bit_flags & COMPRESSED_FLAG) != 0; }

  /// Entries are equal when every field is.
  friend bool operator==(const DatFileEntry&, const DatFileEntry&) = default;
};

/// Decodes a DatFileEntry at the reader's position (FILE_ENTRY_SIZE bytes).
/// Fails with the reader's error of the first field that cannot be read whole,
/// under the note "While parsing field '{}' in DatFileEntry" (at the end of the
/// data, UnexpectedEof "failed to fill whole buffer"); the position then goes
/// back to the entry's first byte.
BRACKENMOOR_DAT_EXPORT std::expected<DatFileEntry, ReadError> decode_file_entry(
    RecordReader& reader);

/// Decodes the DatFileEntry whose 24 bytes lie whole in `bytes`; with no end of
/// data to meet, it cannot fail. Gives what decode_file_entry(RecordReader&) gives.
BRACKENMOOR_DAT_EXPORT DatFileEntry
decode_file_entry(std::span<const std::uint8_t, FILE_ENTRY_SIZE> bytes) noexcept;

}  // namespace brackenmoor_dat
