// Durations written in seconds, as the report formats show them.
#pragma once

#include <chrono>
#include <string>

namespace check_runner {

// `duration` in seconds as the shortest decimal that reads back as the same
// double, never in exponent form: 0.000000505, 1.5, 2.
std::string seconds_text(std::chrono::nanoseconds duration);

// `duration` in seconds with three decimals and the unit: 0.004s.
std::string seconds_with_milliseconds(std::chrono::nanoseconds duration);

}  // namespace check_runner
