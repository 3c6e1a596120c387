/*
 * Looks up a file id in a constant table of record differs, whose first matching row wins.
 */
#include "record_diff.hpp"

#include <algorithm>

#include <brackenmoor_dat/file_type/combat_maneuver_table.hpp>

#include "maneuver_table_diff.hpp"

namespace brackenmoor_dat::explorer {

namespace {

constexpr RecordDiffer RECORD_DIFFERS[] = {
    {.name = "combat maneuver table",
     .id_mask = 0xFFFFFFFF,
     .id_value = file_type::COMBAT_MANEUVER_TABLE_ID,
     .compare = compare_maneuver_table_files},
};

}  // namespace

const RecordDiffer* find_record_differ(std::uint32_t id) noexcept {
  // The result points into the static table, so it stays valid; null means no row's masked id
  // matches.
  const auto found = std::ranges::find_if(
      RECORD_DIFFERS, [id](const RecordDiffer& differ) { return differ.compares(id); });
  return found == std::end(RECORD_DIFFERS) ? nullptr : found;
}

}  // namespace brackenmoor_dat::explorer
