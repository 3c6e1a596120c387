// `ls`: the directory entries, sorted by id, as aligned columns or JSON.
#include <algorithm>
#include <cstdint>
#include <vector>

#include <fmt/format.h>

#include "archive_access.hpp"
#include "arguments.hpp"
#include "common_options.hpp"
#include "entry_listing.hpp"
#include "id_text.hpp"
#include "selection.hpp"

namespace brackenmoor_dat::explorer {

extern const Command LIST_COMMAND;

namespace {

constexpr OptionDefinition JSON_OPTION{
    .long_name = "json",
    .help =
        "print a JSON array of objects with the keys id, flags, offset, size, timestamp, "
        "version (numbers) and compressed (true or false)"};

constexpr const OptionDefinition* OPTIONS[] = {&TYPE_OPTION, &JSON_OPTION};

constexpr Term COLUMNS[] = {
    {"ID", "the file id, 0x and eight hex digits"},
    {"FLAGS", "the entry's flag bits in hex; bit 0 marks a compressed file"},
    {"OFFSET", "the archive offset of the file's first block"},
    {"SIZE", "the stored size in bytes (compressed length for compressed files)"},
    {"TIMESTAMP", "the entry's timestamp, as stored"},
    {"VERSION", "the entry's version, as stored"},
    {"COMPRESSED", "yes or no"},
};

constexpr Paragraph DESCRIPTION[] = {
    {"Lists the archive's files, one line per file, sorted by id, in aligned columns under a "
     "header line:",
     COLUMNS},
};

int run(const Arguments& arguments, const Console& console) {
  const auto database = open_archive(arguments.operands()[0], console);
  if (!database) return EXIT_FAILED;
  std::vector<std::uint8_t> type_bytes;
  for (const OptionValue& type : arguments.values(TYPE_OPTION)) {
    type_bytes.push_back(static_cast<std::uint8_t>(type.number));
  }
  const auto entries = sorted_entries(database->entries(), type_bytes);
  fmt::print(
      console.out, "{}",
      arguments.has(JSON_OPTION) ? entry_listing_json(entries) : entry_listing_text(entries));
  return EXIT_OK;
}

}  // namespace

const Command LIST_COMMAND{.name = "ls",
                           .summary = "list the files, sorted by id",
                           .operands = ARCHIVE_OPERANDS,
                           .options = OPTIONS,
                           .description = DESCRIPTION,
                           .run = run};

}  // namespace brackenmoor_dat::explorer
