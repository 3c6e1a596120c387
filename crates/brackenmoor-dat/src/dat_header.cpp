/*
 * Decodes the archive header by drawing its fields in stored order from one FieldReader, which
 * then yields the header or the read error. Values are not checked here.
 */
#include <brackenmoor_dat/dat_header.hpp>

#include <utility>

namespace brackenmoor_dat {

std::expected<DatHeader, ReadError> decode_header(RecordReader& reader) {
  FieldReader fields(reader, "DatHeader");
  // The order of these initialisers is the layout: fifteen 32-bit fields put version_string at
  // byte 60 of the header and version_minor at 76.
  DatHeader header{
      .magic = fields.u32("magic"),
      .block_size = fields.u32("block_size"),
      .file_size = fields.u32("file_size"),
      .dataset = fields.u32("dataset"),
      .subset = fields.u32("subset"),
      .free_head = fields.u32("free_head"),
      .free_tail = fields.u32("free_tail"),
      .free_count = fields.u32("free_count"),
      .root_offset = fields.u32("root_offset"),
      .new_lru = fields.u32("new_lru"),
      .old_lru = fields.u32("old_lru"),
      .use_lru = fields.u32("use_lru"),
      .master_map_id = fields.u32("master_map_id"),
      .engine_version = fields.u32("engine_version"),
      .game_version = fields.u32("game_version"),
      .version_string = fields.bytes<VERSION_STRING_SIZE>("version_string"),
      .version_minor = fields.u32("version_minor"),
  };
  return fields.finish(std::move(header));
}

}  // namespace brackenmoor_dat
