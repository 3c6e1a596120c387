#include <brackenmoor_dat/dat_file_entry.hpp>

namespace brackenmoor_dat {

std::expected<DatFileEntry, ReadError> decode_file_entry(RecordReader& reader) {
  FieldReader fields(reader, "DatFileEntry");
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

}  // namespace brackenmoor_dat
