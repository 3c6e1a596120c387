// The text forms of ids and small numbers on the command line and in output:
// file ids as `0x` and eight upper-case hex digits, numbers typed by a user in
// hexadecimal (with `0x`) or decimal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brackenmoor_dat::explorer {

// `id` as `0x` and eight upper-case hexadecimal digits: 0x30000000, 0x000000FF.
std::string format_id(std::uint32_t id);

// The number `text` spells: `0x` or `0X` then hexadecimal digits, or decimal
// digits alone (leading zeros are decimal, not octal). Nothing when the text is
// empty, holds anything else (signs, spaces, a bare `0x`) or exceeds `maximum`.
std::optional<std::uint32_t> parse_number(std::string_view text,
                                          std::uint32_t maximum = UINT32_MAX);

}  // namespace brackenmoor_dat::explorer
