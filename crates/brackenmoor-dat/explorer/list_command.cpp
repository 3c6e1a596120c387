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

namespace brackenmoor_dat::explorer {

extern const Command LIST_COMMAND;

namespace {

std::expected<std::uint32_t, std::string> parse_type_byte(std::string_view text) {
  const auto byte = parse_number(text, 0xFF);
  if (!byte) {
    return std::unexpected(fmt::format(
        "invalid type '{}' (give the id's top byte, 0x00 to 0xFF, as 0x30 or 48)", text));
  }
  return *byte;
}

constexpr OptionDefinition TYPE_OPTION{
    .long_name = "type",
    .short_names = "t",
    .value_name = "0xNN",
    .help =
        "keep only ids whose top byte (bits 24-31) is NN, given in hex with 0x or in decimal "
        "(--type 0x30 lists 0x30xxxxxx); repeat it to keep several",
    .repetition = Repetition::Accumulate,
    .parse = parse_type_byte};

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
