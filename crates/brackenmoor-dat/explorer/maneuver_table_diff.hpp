// The combat maneuver table's rows compared between two versions of the
// table: which were added, removed or changed, shown with the names cmt
// shows. The record differ of file 0x30000000 (record_diff.hpp).
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <brackenmoor_dat/file_type/combat_maneuver_table.hpp>

#include "record_diff.hpp"

namespace brackenmoor_dat::explorer {

// How a row differs.
enum class ManeuverChangeKind {
  // Only the new table holds it.
  Added,
  // Only the old table holds it.
  Removed,
  // A row of the old table and one of the new with the same stance, attack
  // height and attack type, and the same motion or the same minimum skill,
  // but not both: the row was changed in place.
  Changed,
};

// One row that differs: the old row (absent when added) and the new (absent
// when removed).
struct ManeuverChange {
  ManeuverChangeKind kind = ManeuverChangeKind::Changed;
  std::optional<file_type::CombatManeuver> old_row = std::nullopt;
  std::optional<file_type::CombatManeuver> new_row = std::nullopt;
  friend bool operator==(const ManeuverChange&, const ManeuverChange&) = default;
};

// The rows that differ between `old_rows` and `new_rows`, whatever their order
// in the tables. A row held alike (all five fields) by both is the same, as
// many times as both hold it. Of the rest, rows of the same stance, height and
// attack type are paired as Changed, first those with the same motion (the
// minimum skill changed), then those with the same minimum skill (the motion
// changed), each in file order; what is left is Removed or Added. Sorted by
// the row shown (the new row, or the old when removed): stance, height,
// attack type, minimum skill, motion. Time: O(n log n) in the rows.
std::vector<ManeuverChange> compare_maneuver_rows(
    std::span<const file_type::CombatManeuver> old_rows,
    std::span<const file_type::CombatManeuver> new_rows);

// The record differ's compare: decodes each side's bytes as a table (an absent
// side as no table) and gives the changed rows. Text: a line naming the row
// counts and the changes, then a listing of the changed rows (CHANGE, STANCE,
// HEIGHT, ATTACK TYPE, MIN SKILL, MOTION; a changed cell as "old -> new"), or a
// line saying that the rows are the same in another order, or that the
// tables are the same and the bytes after them differ; a line before them
// when the table's own id changed. JSON: old_table_id, new_table_id,
// old_row_count, new_row_count (null for an absent side), added, removed,
// changed (counts), reordered (the same rows in another order) and rows, an
// array of objects with change ("added", "removed" or "changed") and the old
// and new rows as cmt --json shows rows (only those that exist). Fails when a
// side does not decode, with "the old (or new) file does not decode as a
// combat maneuver table: " and the record reader's message.
std::expected<RecordChanges, std::string> compare_maneuver_table_files(RecordFileBytes old_bytes,
                                                                       RecordFileBytes new_bytes);

}  // namespace brackenmoor_dat::explorer
