/*
 * Copies the library's header, entry and table structs into instances of Python classes. The
 * classes are looked up once by import_record_classes and reached through a shared pointer that is
 * null before that, so it must run before any conversion. Fields are passed by position, so the
 * argument order here has to match the Python definitions.
 */
#include "records.hpp"

#include <optional>
#include <string_view>

#include <common/motion_command_names.hpp>

namespace brackenmoor_dat::python {
namespace py = pybind11;
namespace {

using common::motion_command_names::motion_command_name;

// The record classes, kept for the life of the process: released after the
// interpreter ended, they would touch freed memory.
struct RecordClasses {
  py::object header;
  py::object entry;
  py::object maneuver;
  py::object table;
};
const RecordClasses* record_classes = nullptr;

// Passes the five raw values first, then the names looked up from them; the style and the motion
// are both looked up among the motion commands.
py::object maneuver_record(const file_type::CombatManeuver& row) {
  return record_classes->maneuver(
      row.style, row.attack_height, row.attack_type, row.min_skill_level, row.motion,
      motion_command_name(row.style), file_type::known_attack_height_name(row.attack_height),
      file_type::known_attack_type_name(row.attack_type), motion_command_name(row.motion));
}

}  // namespace

void import_record_classes() {
  const py::module_ records = py::module_::import("brackenmoor_dat._records");
  // Never deleted, so the references it holds are not dropped at exit.
  record_classes =
      new RecordClasses{records.attr("DatHeader"), records.attr("DatFileEntry"),
                        records.attr("CombatManeuver"), records.attr("CombatManeuverTable")};
}

py::object header_record(const DatHeader& header) {
  // Built from pointer and length, so zero bytes inside the field are kept rather than ending it.
  const py::bytes version_string(reinterpret_cast<const char*>(header.version_string.data()),
                                 header.version_string.size());
  return record_classes->header(
      header.magic, header.block_size, header.file_size, header.dataset, header.subset,
      header.free_head, header.free_tail, header.free_count, header.root_offset, header.new_lru,
      header.old_lru, header.use_lru, header.master_map_id, header.engine_version,
      header.game_version, version_string, header.version_minor);
}

py::object entry_record(const DatFileEntry& entry) {
  return record_classes->entry(entry.id, entry.bit_flags, entry.offset, entry.size, entry.timestamp,
                               entry.version, entry.is_compressed());
}

py::object table_record(const file_type::CombatManeuverTable& table) {
  // Sized up front and filled slot by slot; a table without maneuvers gives an empty tuple.
  py::tuple rows(table.combat_maneuvers.size());
  for (std::size_t index = 0; index < table.combat_maneuvers.size(); ++index) {
    rows[index] = maneuver_record(table.combat_maneuvers[index]);
  }
  return record_classes->table(table.id, rows);
}

}  // namespace brackenmoor_dat::python
