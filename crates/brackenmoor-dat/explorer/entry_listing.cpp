#include "entry_listing.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "id_text.hpp"
#include "text_table.hpp"

namespace brackenmoor_dat::explorer {

namespace {

// Bits 24-31 of a file id: the kind of file it names.
constexpr unsigned TYPE_BYTE_SHIFT = 24;

}  // namespace

std::vector<DatFileEntry> sorted_entries(const Entries& entries,
                                         std::span<const std::uint8_t> type_bytes) {
  std::vector<DatFileEntry> kept;
  for (const auto& [id, entry] : entries) {
    if (type_bytes.empty() ||
        std::ranges::find(type_bytes, id >> TYPE_BYTE_SHIFT) != type_bytes.end()) {
      kept.push_back(entry);
    }
  }
  std::ranges::sort(kept, {}, &DatFileEntry::id);
  return kept;
}

std::string entry_listing_text(std::span<const DatFileEntry> entries) {
  TextTable table({{"ID"},
                   {"FLAGS"},
                   {"OFFSET", Alignment::Right},
                   {"SIZE", Alignment::Right},
                   {"TIMESTAMP", Alignment::Right},
                   {"VERSION", Alignment::Right},
                   {"COMPRESSED"}});
  for (const DatFileEntry& entry : entries) {
    table.add_row({format_id(entry.id), format_id(entry.bit_flags), fmt::to_string(entry.offset),
                   fmt::to_string(entry.size), fmt::to_string(entry.timestamp),
                   fmt::to_string(entry.version), entry.is_compressed() ? "yes" : "no"});
  }
  return table.render();
}

nlohmann::ordered_json entry_json(const DatFileEntry& entry) {
  return {{"id", entry.id},
          {"flags", entry.bit_flags},
          {"offset", entry.offset},
          {"size", entry.size},
          {"timestamp", entry.timestamp},
          {"version", entry.version},
          {"compressed", entry.is_compressed()}};
}

std::string entry_listing_json(std::span<const DatFileEntry> entries) {
  nlohmann::ordered_json listing = nlohmann::ordered_json::array();
  for (const DatFileEntry& entry : entries) listing.push_back(entry_json(entry));
  return listing.dump(2) + "\n";
}

}  // namespace brackenmoor_dat::explorer
