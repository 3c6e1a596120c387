/*
 * Turns a span of listed files into printable text in three forms: a table, bare ids and JSON. The
 * table and the JSON take the ratio from one shared helper, and each then decides how to show a
 * missing one: the table tells an empty file from an unknown size, while JSON writes null for
 * both. Nothing is kept between calls.
 */
#include "entry_listing.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "id_text.hpp"
#include "text_table.hpp"

namespace brackenmoor_dat::explorer {

std::optional<double> stored_to_plain_ratio(const ListedFile& file) {
  // The zero test also keeps the division below defined. 300 stored bytes for 1200 plain ones give
  // 0.25; a file stored larger than its plain size gives more than 1.
  if (!file.plain_size || *file.plain_size == 0) return std::nullopt;
  return static_cast<double>(file.entry.size) / static_cast<double>(*file.plain_size);
}

std::string file_listing_text(std::span<const ListedFile> files) {
  TextTable table({{"ID"},
                   {"FLAGS"},
                   {"OFFSET", Alignment::Right},
                   {"SIZE", Alignment::Right},
                   {"PLAIN", Alignment::Right},
                   {"RATIO", Alignment::Right},
                   {"TIMESTAMP", Alignment::Right},
                   {"VERSION", Alignment::Right},
                   {"COMPRESSED"}});
  for (const ListedFile& file : files) {
    const DatFileEntry& entry = file.entry;
    const auto ratio = stored_to_plain_ratio(file);
    std::string ratio_text = "?";
    // No ratio despite a known plain size can only mean that size is zero, hence "-"; otherwise
    // the initial "?" stands.
    if (ratio) {
      ratio_text = fmt::format("{:.3f}", *ratio);
    } else if (file.plain_size) {
      ratio_text = "-";
    }
    // Cells follow the order of the headers above, so a new column needs its place in both lists.
    table.add_row({format_id(entry.id), format_id(entry.bit_flags), fmt::to_string(entry.offset),
                   fmt::to_string(entry.size),
                   file.plain_size ? fmt::to_string(*file.plain_size) : std::string("?"),
                   std::move(ratio_text), fmt::to_string(entry.timestamp),
                   fmt::to_string(entry.version), entry.is_compressed() ? "yes" : "no"});
  }
  return table.render();
}

std::string file_ids_text(std::span<const ListedFile> files) {
  std::string text;
  for (const ListedFile& file : files) text += format_id(file.entry.id) + '\n';
  return text;
}

std::string file_listing_json(std::span<const ListedFile> files) {
  // Made an array explicitly so that no files give [] and not null.
  nlohmann::ordered_json listing = nlohmann::ordered_json::array();
  for (const ListedFile& file : files) {
    const DatFileEntry& entry = file.entry;
    const auto ratio = stored_to_plain_ratio(file);
    // The ratio goes in unrounded, unlike the table's three decimals.
    listing.push_back(
        {{"id", entry.id},
         {"id_hex", format_id(entry.id)},
         {"flags", entry.bit_flags},
         {"offset", entry.offset},
         {"size", entry.size},
         {"plain", file.plain_size ? nlohmann::ordered_json(*file.plain_size)
                                   : nlohmann::ordered_json(nullptr)},
         {"ratio", ratio ? nlohmann::ordered_json(*ratio) : nlohmann::ordered_json(nullptr)},
         {"timestamp", entry.timestamp},
         {"version", entry.version},
         {"compressed", entry.is_compressed()}});
  }
  return listing.dump(2) + "\n";
}

}  // namespace brackenmoor_dat::explorer
