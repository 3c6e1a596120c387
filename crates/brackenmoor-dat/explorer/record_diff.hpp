// Record differs: what changed inside a file whose records the explorer can
// decode, as `diff --records` shows it. One table lists them, each for the
// files it knows by id or by type, so that another record type joins by one
// more row (today the table holds the combat maneuver table's).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace brackenmoor_dat::explorer {

// What changed among the records of one file, in both forms diff prints.
struct RecordChanges {
  // Lines for a reader, each ending in a line break, shown under the file's
  // line, unindented (diff indents them).
  std::string text;
  // The same facts as a JSON object.
  nlohmann::ordered_json json;
};

// A file's plain bytes in one archive; absent when the archive lacks the file.
using RecordFileBytes = std::optional<std::span<const std::uint8_t>>;

// A record type diff can compare.
struct RecordDiffer {
  // What its files hold, in a few words ("combat maneuver table").
  std::string_view name;
  // The files it compares: those whose id, under `id_mask`, equals `id_value`
  // (one file: every bit; a type: the top byte, 0xFF000000).
  std::uint32_t id_mask = 0xFFFFFFFF;
  std::uint32_t id_value = 0;
  // The changes between a file's old bytes and its new ones (one side may be
  // absent, not both), or the one-line message of why they cannot be told (a
  // side that does not decode).
  std::expected<RecordChanges, std::string> (*compare)(RecordFileBytes old_bytes,
                                                       RecordFileBytes new_bytes) = nullptr;

  // Whether it compares the file `id`.
  bool compares(std::uint32_t id) const noexcept { return (id & id_mask) == id_value; }
};

// The first record differ that compares the file `id`, or null.
const RecordDiffer* find_record_differ(std::uint32_t id) noexcept;

}  // namespace brackenmoor_dat::explorer
