// The listing of an archive's directory entries that `ls` prints: aligned
// text columns or a JSON array.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <brackenmoor_dat/dat_file_entry.hpp>
#include <brackenmoor_dat/entries.hpp>
#include <nlohmann/json.hpp>

namespace brackenmoor_dat::explorer {

// The entries of `entries` sorted by id; with `type_bytes`, only those whose id
// holds one of them in bits 24-31.
std::vector<DatFileEntry> sorted_entries(const Entries& entries,
                                         std::span<const std::uint8_t> type_bytes = {});

// A header line (ID FLAGS OFFSET SIZE TIMESTAMP VERSION COMPRESSED) and one
// aligned line per entry: the id and flags in hex, the rest in decimal, yes/no.
std::string entry_listing_text(std::span<const DatFileEntry> entries);

// One entry as a JSON object: id, flags, offset, size, timestamp, version
// (numbers) and compressed (a boolean).
nlohmann::ordered_json entry_json(const DatFileEntry& entry);

// A JSON array with one entry_json object per entry; ends in a line break.
std::string entry_listing_json(std::span<const DatFileEntry> entries);

}  // namespace brackenmoor_dat::explorer
