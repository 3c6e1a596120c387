// archive_summary ARCHIVE: opens a portal archive and prints how many files its
// directory lists and how many rows its combat maneuver table has.
// Exit status: 0 printed, 1 the archive or the table could not be read, 2 usage.

#include <cstdio>

#include <fmt/format.h>
#include <brackenmoor_dat/brackenmoor_dat.hpp>

int main(int argc, char** argv) {
  if (argc != 2) {
    fmt::print(stderr, "usage: archive_summary ARCHIVE\n");
    return 2;
  }
  const auto archive = brackenmoor_dat::DatDatabase::open(argv[1]);
  if (!archive) {
    fmt::print(stderr, "archive_summary: opening {}: {}\n", argv[1], archive.error());
    return 1;
  }
  fmt::print("{} entries\n", archive->entries().size());

  using namespace brackenmoor_dat::file_type;
  const auto bytes = archive->get_file(COMBAT_MANEUVER_TABLE_ID);
  if (!bytes) {
    fmt::print(stderr, "archive_summary: reading the combat maneuver table: {}\n", bytes.error());
    return 1;
  }
  brackenmoor_dat::RecordReader reader(*bytes);
  const auto table = decode_combat_maneuver_table(reader);
  if (!table) {
    fmt::print(stderr, "archive_summary: decoding the combat maneuver table: {}\n", table.error());
    return 1;
  }
  fmt::print("combat maneuver table 0x{:08X}: {} rows\n", table->id,
             table->combat_maneuvers.size());
  return 0;
}
