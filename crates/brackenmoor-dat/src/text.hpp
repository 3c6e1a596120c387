// Text helpers for error renderings and the environment: UTF-8 validation,
// lossy UTF-8 decoding and quoting for debug forms.
#pragma once

#include <string>
#include <string_view>

#include <text_escaping/text_escaping.hpp>

namespace brackenmoor_dat::text {

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
using text_escaping::is_valid_utf8;

// `bytes` read as UTF-8, each maximal invalid subsequence replaced by U+FFFD.
using text_escaping::utf8_lossy;

// `bytes` read as lossy UTF-8 and written in double quotes, with quotes,
// backslashes and control characters escaped (\", \\, \n, \r, \t, \0, \u{7f}).
std::string quoted(std::string_view bytes);

}  // namespace brackenmoor_dat::text
