// The library's records as the Python records of brackenmoor_dat._records:
// DatHeader, DatFileEntry and CombatManeuver (named tuples) and
// CombatManeuverTable (a frozen dataclass).
#pragma once

#include <pybind11/pybind11.h>
// In every file that includes pybind11, so that each type has the same caster everywhere.
#include <pybind11/stl.h>

#include <brackenmoor_dat/dat_file_entry.hpp>
#include <brackenmoor_dat/dat_header.hpp>
#include <brackenmoor_dat/file_type/combat_maneuver_table.hpp>

namespace brackenmoor_dat::python {

// Imports brackenmoor_dat._records; called once, when the module is imported.
void import_record_classes();

// The header as a DatHeader, `version_string` as its 16 raw bytes.
pybind11::object header_record(const DatHeader& header);

// The entry as a DatFileEntry, with `compressed` from its flags.
pybind11::object entry_record(const DatFileEntry& entry);

// The table as a CombatManeuverTable: its id and its rows, each with the
// names of its stance, height, attack type and motion, or None where there is
// no name.
pybind11::object table_record(const file_type::CombatManeuverTable& table);

}  // namespace brackenmoor_dat::python
