// What `info` shows of an archive header: one line per field, or a JSON object.
#pragma once

#include <span>
#include <string>

#include <brackenmoor_dat/dat_header.hpp>
#include <nlohmann/json.hpp>

namespace brackenmoor_dat::explorer {

// `bytes` as text with every byte outside printable ASCII (0x20 to 0x7E) shown as '.'.
std::string printable_text(std::span<const std::uint8_t> bytes);

// The seventeen fields in file order, one indented line each: numbers in
// decimal and in hex, the version string as quoted printable text and as
// sixteen hex bytes.
std::string header_description(const DatHeader& header);

// The seventeen fields in file order as a JSON object keyed by their names:
// numbers, and the version string both as printable text (version_string) and
// as its sixteen bytes (version_string_bytes, an array of numbers).
nlohmann::ordered_json header_json(const DatHeader& header);

}  // namespace brackenmoor_dat::explorer
