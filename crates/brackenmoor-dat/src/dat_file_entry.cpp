/*
 * Decodes a file entry of six consecutive 32-bit fields, either through a RecordReader, which can
 * run out of data and yield a ReadError, or from a span whose fixed size leaves nothing to fail.
 */
#include <brackenmoor_dat/dat_file_entry.hpp>

#include <brackenmoor_dat/coding.hpp>

namespace brackenmoor_dat {

std::expected<DatFileEntry, ReadError> decode_file_entry(RecordReader& reader) {
  FieldReader fields(reader, "DatFileEntry");
  // Braced initialisers run in the order written, so reordering these lines would change which
  // bytes each field gets.
  const DatFileEntry entry{
      .bit_flags = fields.u32("bit_flags"),
      .id = fields.u32("id"),
      .offset = fields.u32("offset"),
      .size = fields.u32("size"),
      .timestamp = fields.u32("timestamp"),
      .version = fields.u32("version"),
  };
  return fields.finish(entry);
}

DatFileEntry decode_file_entry(std::span<const std::uint8_t, FILE_ENTRY_SIZE> bytes) noexcept {
  return DatFileEntry{
      .bit_flags = decode_fixed32(bytes.subspan<0, 4>()),
      .id = decode_fixed32(bytes.subspan<4, 4>()),
      .offset = decode_fixed32(bytes.subspan<8, 4>()),
      .size = decode_fixed32(bytes.subspan<12, 4>()),
      .timestamp = decode_fixed32(bytes.subspan<16, 4>()),
      .version = decode_fixed32(bytes.subspan<20, 4>()),
  };
}

}  // namespace brackenmoor_dat
