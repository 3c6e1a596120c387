// Texts written as JSON string literals.
#pragma once

#include <string>
#include <string_view>

namespace check_runner {

// `bytes` read as UTF-8 (each invalid sequence becoming U+FFFD) and written as
// a JSON string literal in double quotes, with quotes, backslashes and control
// characters escaped (\", \\, \b, \t, \n, \f, \r, \u0001, \u007f).
std::string json_string(std::string_view bytes);

}  // namespace check_runner
