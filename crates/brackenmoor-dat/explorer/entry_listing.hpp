// The listing of an archive's files that `ls` prints: aligned text columns,
// ids alone, or a JSON array.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <brackenmoor_dat/dat_file_entry.hpp>

namespace brackenmoor_dat::explorer {

// A file as listed: its directory entry and its plain size, when known (the
// size a compressed file's stream declares, or decodes to; a plain file's
// stored size).
struct ListedFile {
  DatFileEntry entry;
  std::optional<std::uint64_t> plain_size;
};

// The file's stored size divided by its plain size (0.25: stored in a quarter
// of its size); nothing for an empty file or an unknown plain size.
std::optional<double> stored_to_plain_ratio(const ListedFile& file);

// A header line (ID FLAGS OFFSET SIZE PLAIN RATIO TIMESTAMP VERSION COMPRESSED)
// and one aligned line per file, in the order given: the id and flags in hex,
// the ratio to three decimals ("-" for an empty file), an unknown plain size
// and its ratio as "?", the rest in decimal, yes/no.
std::string file_listing_text(std::span<const ListedFile> files);

// One id per line, in the order given, as 0x and eight hex digits.
std::string file_ids_text(std::span<const ListedFile> files);

// A JSON array with one object per file, in the order given, with the keys
// id and id_hex (the id as a number and as "0x30000000"), flags, offset,
// size, plain (null when unknown), ratio (null for an empty file or an unknown
// plain size), timestamp, version (numbers) and compressed (a boolean); ends
// in a line break.
std::string file_listing_json(std::span<const ListedFile> files);

}  // namespace brackenmoor_dat::explorer
