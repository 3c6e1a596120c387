// How a check fails: it stops with a message, either one it formats itself
// (stop) or the report of an unmet equality expectation (expect_eq). Both
// record the caller's source position for the runner's stop report.
#pragma once

#include <concepts>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include <check_runner/debug_format.hpp>

namespace check_runner {

// What a stopping check throws; the runner catches it and fails that check.
// Deliberately not a std::exception, so a check's own catch of std::exception
// does not swallow a stop.
class Stop {
 public:
  // A stop with `message` raised at `location`.
  Stop(std::string message, std::source_location location);

  // The stop message, without the source position.
  const std::string& message() const noexcept { return message_; }

  // Where the check stopped.
  const std::source_location& location() const noexcept { return location_; }

 private:
  std::string message_;
  std::source_location location_;
};

// A compile-time checked format string together with the source position of
// the call that passed it, so stop and expect_eq learn their caller without macros.
template <typename... Args>
struct FormatAtCaller {
  // Checks `text` against Args at compile time and records the caller.
  template <typename String>
    requires std::convertible_to<const String&, std::string_view>
  consteval FormatAtCaller(const String& text,
                           std::source_location caller = std::source_location::current())
      : format(text), caller(caller) {}

  fmt::format_string<Args...> format;
  std::source_location caller;
};

// Ends the calling check at once with `message`, reported at `location`.
[[noreturn]] void stop_at(std::string message, std::source_location location);

// Ends the calling check at once with the formatted message, reported at the caller.
template <typename... Args>
[[noreturn]] void stop(FormatAtCaller<std::type_identity_t<Args>...> format, Args&&... args) {
  stop_at(fmt::format(format.format, std::forward<Args>(args)...), format.caller);
}

// The message of an unmet equality expectation: "assertion `left == right` failed",
// then ": {message}" when there is one, then the two values' debug forms on lines of their own.
std::string describe_inequality(std::optional<std::string_view> message,
                                std::string_view left_debug, std::string_view right_debug);

namespace detail {

template <typename T>
concept PlainInteger =
    std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>;

// Equality as a reader expects it: texts by content, integers by value whatever their signedness.
template <typename Left, typename Right>
bool values_equal(const Left& left, const Right& right) {
  if constexpr (Text<Left> && Text<Right>) {
    return std::string_view(left) == std::string_view(right);
  } else if constexpr (PlainInteger<Left> && PlainInteger<Right>) {
    return std::cmp_equal(left, right);
  } else {
    return left == right;
  }
}

}  // namespace detail

// Stops the calling check, reported at the caller, unless found == expected.
template <typename Found, typename Expected>
void expect_eq(const Found& found, const Expected& expected,
               std::source_location caller = std::source_location::current()) {
  if (!detail::values_equal(found, expected)) {
    stop_at(describe_inequality(std::nullopt, debug_format(found), debug_format(expected)), caller);
  }
}

// Stops the calling check, reported at the caller, unless found == expected; the
// message is formatted only when the values differ.
template <typename Found, typename Expected, typename... Args>
void expect_eq(const Found& found, const Expected& expected,
               FormatAtCaller<std::type_identity_t<Args>...> message, Args&&... args) {
  if (!detail::values_equal(found, expected)) {
    const std::string text = fmt::format(message.format, std::forward<Args>(args)...);
    stop_at(describe_inequality(text, debug_format(found), debug_format(expected)), message.caller);
  }
}

}  // namespace check_runner
