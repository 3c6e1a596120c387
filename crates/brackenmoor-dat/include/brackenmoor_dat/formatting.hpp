// fmt support shared by the library's error types: "{}" writes a value's
// message form and "{:?}" its debug form.
#pragma once

#include <fmt/format.h>

namespace brackenmoor_dat {

// Base of the fmt formatters for the error types. `Value` provides message()
// and debug(), both returning std::string.
template <typename Value>
struct MessageOrDebugFormatter {
  bool debug = false;

  // Accepts an empty format specifier (message form) or "?" (debug form).
  constexpr auto parse(fmt::format_parse_context& context) -> decltype(context.begin()) {
    auto position = context.begin();
    if (position != context.end() && *position == '?') {
      debug = true;
      ++position;
    }
    if (position != context.end() && *position != '}') {
      throw fmt::format_error("only {} and {:?} are supported for this type");
    }
    return position;
  }

  // Writes the message or debug form of `value`.
  template <typename FormatContext>
  auto format(const Value& value, FormatContext& context) const -> decltype(context.out()) {
    const std::string text = debug ? value.debug() : value.message();
    return fmt::format_to(context.out(), "{}", text);
  }
};

}  // namespace brackenmoor_dat
