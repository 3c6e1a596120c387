// Encoders for the records an archive stores; each mirrors its decoder in the
// library (decode_header, decode_file_entry, decode_directory_node,
// decode_combat_maneuver_table).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <brackenmoor_dat/dat_file_entry.hpp>
#include <brackenmoor_dat/dat_header.hpp>
#include <brackenmoor_dat/file_type/combat_maneuver_table.hpp>
#include <brackenmoor_dat/internal/directory_node.hpp>

namespace brackenmoor_dat::testing {

// The 80 bytes of `header`, fields in file order, little-endian.
std::array<std::uint8_t, HEADER_SIZE> encode_header(const DatHeader& header);

// The 24 bytes of `entry`, fields in file order, little-endian.
std::array<std::uint8_t, FILE_ENTRY_SIZE> encode_file_entry(const DatFileEntry& entry);

// The 1716 bytes of `node`: every branch slot, the entry count and every entry
// slot, in use or not (whatever the slots hold is written).
std::array<std::uint8_t, NODE_SIZE> encode_node(const DirectoryNode& node);

// The stored bytes of `table`: its id, its row count, then each row's five
// fields. The count written is combat_maneuvers.size(), which must fit 32 bits.
std::vector<std::uint8_t> encode_combat_maneuver_table(const file_type::CombatManeuverTable& table);

}  // namespace brackenmoor_dat::testing
