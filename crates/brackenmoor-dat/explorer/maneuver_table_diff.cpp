/*
 * Compares two versions of the combat maneuver table and reports the result as text and as JSON.
 * Each side's bytes are decoded, the rows go through compare_maneuver_rows, and the sorted changes
 * feed both outputs, so the two agree. The comparison runs on a RowPairing, whose passes share one
 * set of paired flags: a row taken by one pass is out of reach of the next. The order of the
 * passes therefore decides the result, from identical rows to looser keys, with finish last.
 */
#include "maneuver_table_diff.hpp"

#include <algorithm>
#include <tuple>

#include <fmt/format.h>

#include <brackenmoor_dat/record_reader.hpp>

#include "id_text.hpp"
#include "maneuver_listing.hpp"
#include "text_table.hpp"

namespace brackenmoor_dat::explorer {

namespace {

using file_type::CombatManeuver;
using file_type::CombatManeuverTable;

// All five fields, in the order rows are sorted by.
auto row_key(const CombatManeuver& row) {
  // Covers the whole row, so that equal keys mean the same row. The order of the fields is also
  // the order of the output, as finish sorts by this key.
  return std::tuple(row.style, row.attack_height, row.attack_type, row.min_skill_level, row.motion);
}

// The row a change shows: the new one, or the old one when removed.
const CombatManeuver& shown_row(const ManeuverChange& change) {
  // Needs at least one of the two rows to be present; with neither, the dereference would be
  // undefined.
  return change.new_row ? *change.new_row : *change.old_row;
}

// The rows of both tables not yet accounted for, and the changes found so far.
class RowPairing {
 public:
  // Keeps views of the rows, not copies, so both lists must outlive the pairing. The flag vectors
  // start with one false per row: nothing is paired yet.
  RowPairing(std::span<const CombatManeuver> old_rows, std::span<const CombatManeuver> new_rows)
      : old_rows_(old_rows),
        new_rows_(new_rows),
        old_paired_(old_rows.size()),
        new_paired_(new_rows.size()) {}

  // Sets aside each row that both tables hold alike, once per pair.
  void match_identical_rows() { pair_rows(row_key, false); }

  // Pairs the rows left whose fields under `key` agree as changed in place.
  template <typename Key>
  void match_rows_changed_in_place(const Key& key) {
    // Each call sees only what earlier calls left over, so the stricter or preferred key has to be
    // given first.
    pair_rows(key, true);
  }

  // The changes, with every row left unpaired removed or added, sorted.
  std::vector<ManeuverChange> finish() {
    // Runs after all pairing passes, as a flag still false here is taken to mean that the row has
    // no partner in the other table.
    for (std::size_t position = 0; position < old_rows_.size(); ++position) {
      if (!old_paired_[position]) {
        changes_.push_back({ManeuverChangeKind::Removed, old_rows_[position], std::nullopt});
      }
    }
    for (std::size_t position = 0; position < new_rows_.size(); ++position) {
      if (!new_paired_[position]) {
        changes_.push_back({ManeuverChangeKind::Added, std::nullopt, new_rows_[position]});
      }
    }
    // A changed row's old row decides between changes to the same new row.
    std::ranges::sort(changes_, {}, [](const ManeuverChange& change) {
      // The sort is not stable, so the key has to settle every tie between differing changes. Two
      // old rows with skills 10 and 20 may both change to equal new rows with skill 30; their
      // shown rows and kinds tie, and the old rows put 10 first. An added row has no old row, and
      // a default one stands in for it.
      return std::tuple(row_key(shown_row(change)), change.kind,
                        row_key(change.old_row.value_or(CombatManeuver{})));
    });
    // A member is not moved implicitly on return, hence the explicit move. It leaves the list
    // spent, so finish is to be called once.
    return std::move(changes_);
  }

 private:
  // Pairs the rows left whose fields under `key` agree, each key's in file
  // order, as changed (`changed`) or as the same row.
  template <typename Key>
  void pair_rows(const Key& key, bool changed) {
    // Sorts positions instead of rows, so that the flags can be set by the row's place in its
    // table.
    const auto unpaired = [&](std::span<const CombatManeuver> rows,
                              const std::vector<bool>& paired) {
      std::vector<std::size_t> positions;
      for (std::size_t position = 0; position < rows.size(); ++position) {
        if (!paired[position]) positions.push_back(position);
      }
      // By key, and within a key in file order.
      std::ranges::sort(positions, {}, [&](std::size_t position) {
        // The position breaks ties because the sort is not stable; without it, rows with equal
        // keys might not pair in file order.
        return std::pair(key(rows[position]), position);
      });
      return positions;
    };
    const std::vector<std::size_t> old_left = unpaired(old_rows_, old_paired_);
    const std::vector<std::size_t> new_left = unpaired(new_rows_, new_paired_);
    std::size_t old_index = 0;
    std::size_t new_index = 0;
    // A merge walk over both sorted lists: the side with the smaller key has no partner left and
    // is passed over, still unpaired. With old rows A, A, B and new rows B, A, where A sorts
    // before B, the first A pairs with the new A, the second A is less than B and is skipped, and
    // B pairs with B. One A is left for finish to report as removed.
    while (old_index < old_left.size() && new_index < new_left.size()) {
      const std::size_t old_position = old_left[old_index];
      const std::size_t new_position = new_left[new_index];
      const auto old_key = key(old_rows_[old_position]);
      const auto new_key = key(new_rows_[new_position]);
      if (old_key < new_key) {
        ++old_index;
      } else if (new_key < old_key) {
        ++new_index;
      } else {
        // Both flags are set even for identical rows that record no change; otherwise a later pass
        // or finish would take these rows up again.
        old_paired_[old_position] = true;
        new_paired_[new_position] = true;
        if (changed) {
          changes_.push_back(
              {ManeuverChangeKind::Changed, old_rows_[old_position], new_rows_[new_position]});
        }
        ++old_index;
        ++new_index;
      }
    }
  }

  // Positions in these views index the flag vectors below, so each flag vector keeps the length of
  // its view.
  std::span<const CombatManeuver> old_rows_;
  std::span<const CombatManeuver> new_rows_;
  std::vector<bool> old_paired_;
  std::vector<bool> new_paired_;
  std::vector<ManeuverChange> changes_;
};

// Indexed by the value of ManeuverChangeKind, so the names must stay in the order of its
// enumerators: Added is 0, Removed 1, Changed 2.
constexpr std::string_view CHANGE_NAMES[] = {"added", "removed", "changed"};

std::string_view change_name(ManeuverChangeKind kind) {
  return CHANGE_NAMES[static_cast<std::size_t>(kind)];
}

// A table's bytes decoded, or nothing for an absent side.
std::expected<std::optional<CombatManeuverTable>, std::string> decoded_table(
    RecordFileBytes bytes, std::string_view side) {
  // An absent side is a success holding an empty optional, distinct from the error returned when
  // bytes are there but do not decode. Callers have to look at both levels.
  if (!bytes) return std::nullopt;
  RecordReader reader(*bytes);
  auto table = file_type::decode_combat_maneuver_table(reader);
  if (!table) {
    return std::unexpected(fmt::format("the {} file does not decode as a combat maneuver table: {}",
                                       side, table.error().message()));
  }
  return std::move(*table);
}

std::string row_count_text(const std::optional<CombatManeuverTable>& table) {
  if (!table) return "no table";
  const std::size_t rows = table->combat_maneuvers.size();
  return fmt::format("{} {}", rows, rows == 1 ? "row" : "rows");
}

// A cell of a changed row: the label of the value, or "old -> new" when it changed.
template <typename Label>
std::string cell(const ManeuverChange& change, std::uint32_t CombatManeuver::* field,
                 const Label& label) {
  // An added or removed row has one side only, so there is no second value to compare and the
  // plain label is shown.
  if (!change.old_row || !change.new_row) return label(shown_row(change).*field);
  const std::uint32_t old_value = (*change.old_row).*field;
  const std::uint32_t new_value = (*change.new_row).*field;
  // Values are compared before they are labelled, so an unchanged field never shows an arrow. A
  // skill going from 25 to 30 gives "25 -> 30".
  if (old_value == new_value) return label(new_value);
  return fmt::format("{} -> {}", label(old_value), label(new_value));
}

std::string changes_text(std::span<const ManeuverChange> changes) {
  TextTable table({{"CHANGE"},
                   {"STANCE"},
                   {"HEIGHT"},
                   {"ATTACK TYPE"},
                   {"MIN SKILL", Alignment::Right},
                   {"MOTION"}});
  const auto number = [](std::uint32_t value) { return fmt::to_string(value); };
  for (const ManeuverChange& change : changes) {
    table.add_row({std::string(change_name(change.kind)),
                   cell(change, &CombatManeuver::style, motion_name_or_id),
                   cell(change, &CombatManeuver::attack_height, attack_height_label),
                   cell(change, &CombatManeuver::attack_type, attack_type_label),
                   cell(change, &CombatManeuver::min_skill_level, number),
                   cell(change, &CombatManeuver::motion, motion_name_or_id)});
  }
  return table.render();
}

nlohmann::ordered_json table_id_json(const std::optional<CombatManeuverTable>& table) {
  if (!table) return nullptr;
  return table->id;
}

nlohmann::ordered_json row_count_json(const std::optional<CombatManeuverTable>& table) {
  // Null tells an absent table from a present one with no rows, which gives 0.
  if (!table) return nullptr;
  return table->combat_maneuvers.size();
}

}  // namespace

std::vector<ManeuverChange> compare_maneuver_rows(std::span<const CombatManeuver> old_rows,
                                                  std::span<const CombatManeuver> new_rows) {
  // Identical rows go first so that a row held by both tables cannot be used up as half of a
  // change. The pass on equal motion then comes before the one on equal skill, so a row that could
  // pair either way counts as a changed skill. A row whose skill and motion both differ matches
  // neither key and ends as one removed and one added.
  RowPairing pairing(old_rows, new_rows);
  pairing.match_identical_rows();
  pairing.match_rows_changed_in_place([](const CombatManeuver& row) {
    return std::tuple(row.style, row.attack_height, row.attack_type, row.motion);
  });
  pairing.match_rows_changed_in_place([](const CombatManeuver& row) {
    return std::tuple(row.style, row.attack_height, row.attack_type, row.min_skill_level);
  });
  return pairing.finish();
}

std::expected<RecordChanges, std::string> compare_maneuver_table_files(RecordFileBytes old_bytes,
                                                                       RecordFileBytes new_bytes) {
  const auto old_table = decoded_table(old_bytes, "old");
  if (!old_table) return std::unexpected(old_table.error());
  const auto new_table = decoded_table(new_bytes, "new");
  if (!new_table) return std::unexpected(new_table.error());
  // An absent table compares as an empty list, so all rows of the other side come out as added or
  // removed. The views point into old_table and new_table, which live until the function returns.
  const std::span<const CombatManeuver> old_rows =
      *old_table ? std::span((*old_table)->combat_maneuvers) : std::span<const CombatManeuver>();
  const std::span<const CombatManeuver> new_rows =
      *new_table ? std::span((*new_table)->combat_maneuvers) : std::span<const CombatManeuver>();
  const std::vector<ManeuverChange> changes = compare_maneuver_rows(old_rows, new_rows);
  const auto count = [&](ManeuverChangeKind kind) {
    return std::ranges::count(changes, kind, &ManeuverChange::kind);
  };
  // No changes means that both sides hold the same rows equally often, so any difference between
  // the sequences can only be their order.
  const bool reordered = changes.empty() && !std::ranges::equal(old_rows, new_rows);

  RecordChanges result;
  if (*old_table && *new_table && (*old_table)->id != (*new_table)->id) {
    result.text += fmt::format("table id {} -> {}\n", format_id((*old_table)->id),
                               format_id((*new_table)->id));
  }
  result.text += fmt::format("combat maneuver table: {} -> {}, {} added, {} removed, {} changed\n",
                             row_count_text(*old_table), row_count_text(*new_table),
                             count(ManeuverChangeKind::Added), count(ManeuverChangeKind::Removed),
                             count(ManeuverChangeKind::Changed));
  // At most one of these parts follows the counts. The last needs both tables present with equal
  // ids, as a differing id has already been reported above and an absent side has no table to call
  // the same.
  if (!changes.empty()) {
    result.text += changes_text(changes);
  } else if (reordered) {
    result.text += "the same rows in another order\n";
  } else if (*old_table && *new_table && (*old_table)->id == (*new_table)->id) {
    result.text += "the same table; the bytes after it differ\n";
  }

  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (const ManeuverChange& change : changes) {
    // The change comes first, then whichever of old and new exists; a missing side has no key at
    // all, not a null.
    nlohmann::ordered_json row{{"change", change_name(change.kind)}};
    if (change.old_row) row["old"] = maneuver_row_json(*change.old_row);
    if (change.new_row) row["new"] = maneuver_row_json(*change.new_row);
    rows.push_back(std::move(row));
  }
  result.json = {{"old_table_id", table_id_json(*old_table)},
                 {"new_table_id", table_id_json(*new_table)},
                 {"old_row_count", row_count_json(*old_table)},
                 {"new_row_count", row_count_json(*new_table)},
                 {"added", count(ManeuverChangeKind::Added)},
                 {"removed", count(ManeuverChangeKind::Removed)},
                 {"changed", count(ManeuverChangeKind::Changed)},
                 {"reordered", reordered},
                 {"rows", std::move(rows)}};
  return result;
}

}  // namespace brackenmoor_dat::explorer
