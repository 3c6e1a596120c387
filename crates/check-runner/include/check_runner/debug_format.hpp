// Debug forms: how a failed equality expectation shows the values it compared.
//   integers in decimal, bool as true/false, floating-point numbers with a
//   fraction or exponent (1.0, 0.25, 1e100);
//   texts in double quotes, characters in single quotes, with \" \' \\ \n \r
//   \t \0 escaped and other control bytes as \u{1b};
//   std::optional as None or Some(<debug form>), std::nullopt as None;
//   std::set as {1, 2, 3}; std::vector and std::array as [1, 2, 3];
//   an enumeration by `std::string_view debug_name(E value)`, found by
//   argument-dependent lookup beside the enumeration;
//   any other class by `std::string debug_string(const T& value)`, found the same way.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

namespace check_runner {

// `text` as a double-quoted literal with quotes, backslashes and control bytes escaped.
std::string debug_quote(std::string_view text);

// `character` as a single-quoted literal, escaped like debug_quote.
std::string debug_quote_character(char character);

// `value` as shown by a failed equality expectation (see the top of this file).
template <typename T>
std::string debug_format(const T& value);

namespace detail {

template <typename T>
concept Text =
    std::convertible_to<const T&, std::string_view> && !std::is_same_v<T, std::nullptr_t>;

template <typename T>
concept NamedEnumeration = std::is_enum_v<T> && requires(T value) {
  { debug_name(value) } -> std::convertible_to<std::string_view>;
};

template <typename T>
concept DescribedClass = std::is_class_v<T> && requires(const T& value) {
  { debug_string(value) } -> std::convertible_to<std::string>;
};

template <typename T>
inline constexpr bool is_optional = false;
template <typename T>
inline constexpr bool is_optional<std::optional<T>> = true;

template <typename T>
inline constexpr bool is_ordered_set = false;
template <typename Key, typename Compare, typename Allocator>
inline constexpr bool is_ordered_set<std::set<Key, Compare, Allocator>> = true;

template <typename T>
inline constexpr bool is_sequence = false;
template <typename Element, typename Allocator>
inline constexpr bool is_sequence<std::vector<Element, Allocator>> = true;
template <typename Element, std::size_t size>
inline constexpr bool is_sequence<std::array<Element, size>> = true;

// The debug forms of the elements, separated by ", " and enclosed in `open` and `close`.
template <typename Range>
std::string debug_join(const Range& elements, std::string_view open, std::string_view close) {
  std::string joined(open);
  bool first = true;
  for (const auto& element : elements) {
    if (!first) {
      joined += ", ";
    }
    first = false;
    joined += debug_format(element);
  }
  joined += close;
  return joined;
}

// A floating-point number in its shortest exact form, with ".0" added to a whole number.
std::string debug_floating(double value);

}  // namespace detail

template <typename T>
std::string debug_format(const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return value ? "true" : "false";
  } else if constexpr (std::is_same_v<T, char>) {
    return debug_quote_character(value);
  } else if constexpr (std::is_integral_v<T>) {
    return fmt::format("{}", value);
  } else if constexpr (std::is_floating_point_v<T>) {
    return detail::debug_floating(static_cast<double>(value));
  } else if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>) {
    return value == nullptr ? std::string("null") : debug_quote(value);
  } else if constexpr (detail::Text<T>) {
    return debug_quote(std::string_view(value));
  } else if constexpr (std::is_enum_v<T>) {
    static_assert(detail::NamedEnumeration<T>,
                  "give the enumeration a `std::string_view debug_name(E value)` beside it");
    return std::string(debug_name(value));
  } else if constexpr (std::is_same_v<T, std::nullopt_t>) {
    return "None";
  } else if constexpr (detail::is_optional<T>) {
    return value.has_value() ? "Some(" + debug_format(*value) + ")" : std::string("None");
  } else if constexpr (detail::is_ordered_set<T>) {
    return detail::debug_join(value, "{", "}");
  } else if constexpr (detail::is_sequence<T>) {
    return detail::debug_join(value, "[", "]");
  } else {
    static_assert(detail::DescribedClass<T>,
                  "give the type a `std::string debug_string(const T& value)` beside it");
    return std::string(debug_string(value));
  }
}

}  // namespace check_runner
