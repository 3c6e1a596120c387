// UTF-8 validation, lossy UTF-8 decoding, and texts quoted with escapes as
// debug forms show them.
#pragma once

#include <string>
#include <string_view>

namespace text_escaping {

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes) noexcept;

// `bytes` read as UTF-8, each maximal invalid subsequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// `text` between two `quote` characters, with that quote and backslashes
// escaped by a backslash, \n \r \t \0 for those bytes and other control bytes
// as \u{1b}. Other bytes are kept as they are.
std::string debug_quoted(std::string_view text, char quote);

}  // namespace text_escaping
