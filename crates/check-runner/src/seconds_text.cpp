#include "seconds_text.hpp"

#include <array>
#include <charconv>

#include <fmt/format.h>

namespace check_runner {
namespace {

// `duration` in seconds, whole seconds and the nanoseconds beyond them added
// separately so that long durations keep their fraction.
double seconds(std::chrono::nanoseconds duration) {
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(duration);
  const auto fraction = duration - whole;
  return static_cast<double>(whole.count()) + static_cast<double>(fraction.count()) / 1e9;
}

}  // namespace

std::string seconds_text(std::chrono::nanoseconds duration) {
  // Any double's shortest fixed form fits: at most 309 digits before the
  // point, or 324 zeros and 17 digits after it.
  std::array<char, 400> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), seconds(duration),
                                    std::chars_format::fixed);
  return std::string(digits.data(), result.ptr);
}

std::string seconds_with_milliseconds(std::chrono::nanoseconds duration) {
  return fmt::format("{:.3f}s", seconds(duration));
}

}  // namespace check_runner
