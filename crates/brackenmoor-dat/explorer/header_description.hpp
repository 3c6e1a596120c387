// The text `info` shows for an archive header: one line per field.
#pragma once

#include <span>
#include <string>

#include <brackenmoor_dat/dat_header.hpp>

namespace brackenmoor_dat::explorer {

// `bytes` as text with every byte outside printable ASCII (0x20 to 0x7E) shown as '.'.
std::string printable_text(std::span<const std::uint8_t> bytes);

// The seventeen fields in file order, one indented line each: numbers in
// decimal and in hex, the version string as quoted printable text and as
// sixteen hex bytes.
std::string header_description(const DatHeader& header);

}  // namespace brackenmoor_dat::explorer
