// Fuzz target: arbitrary bytes decoded as a CombatManeuverTable. A table that
// decodes must encode back to exactly the bytes it was read from; a failure
// must come from the end of the data and leave the position at the start.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include <fmt/format.h>

#include <brackenmoor_dat/coding.hpp>
#include <brackenmoor_dat/file_type/combat_maneuver_table.hpp>
#include <brackenmoor_dat/record_reader.hpp>
#include <brackenmoor_dat/testing/encoders.hpp>

#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using brackenmoor_dat::fuzz::require;
  namespace table_format = brackenmoor_dat::file_type;
  const std::span<const std::uint8_t> input(data, size);

  brackenmoor_dat::RecordReader reader(input);
  const auto table = table_format::decode_combat_maneuver_table(reader);
  const auto position = reader.position();
  require(position.has_value(), "an in-memory reader knows its position");

  if (!table) {
    require(*position == 0, "a failed table leaves the position at its first byte");
    require(!table.error().notes().empty(), "a failed table names the field it failed in");
    const std::string message = fmt::format("{} / {:?}", table.error(), table.error());
    require(!message.empty(), "a read error renders as text");
    // Decoding fails only for lack of data: the input ends before the rows.
    if (input.size() >= table_format::COMBAT_MANEUVER_TABLE_HEAD_SIZE) {
      const std::uint64_t count = brackenmoor_dat::decode_fixed32(input.subspan<4, 4>());
      require(input.size() < table_format::COMBAT_MANEUVER_TABLE_HEAD_SIZE +
                                 table_format::COMBAT_MANEUVER_SIZE * count,
              "a table fails only when its rows run past the end of the data");
    }
    return 0;
  }

  const std::size_t length = table_format::COMBAT_MANEUVER_TABLE_HEAD_SIZE +
                             table_format::COMBAT_MANEUVER_SIZE * table->combat_maneuvers.size();
  require(*position == length, "the position ends just after the last row");
  require(std::ranges::equal(brackenmoor_dat::testing::encode_combat_maneuver_table(*table),
                             input.first(length)),
          "a decoded table encodes back to the bytes it was read from");
  for (const auto& row : table->combat_maneuvers) {
    require(!table_format::attack_height_name(row.attack_height).empty(),
            "every height has a name");
  }
  return 0;
}
