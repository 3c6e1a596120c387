/*
 * Turns the comma-separated lists given with -o into one MountSettings. Each list is split into
 * items, and each item is looked up by name in the MOUNT_OPTIONS table, which says whether it is
 * refused and whether it takes a value. Cache size and thread count are parsed into settings of
 * their own, and the other accepted items are passed on as text. Lists are taken in order, so a
 * later value replaces an earlier one, and the first error ends the parsing.
 */
#include "mount_options.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

namespace brackenmoor_dat::explorer {
namespace {

// The items of a comma-separated list, "\," and "\\" undone; fails on a
// backslash before anything else.
std::expected<std::vector<std::string>, std::string> list_items(std::string_view list) {
  // Starts with one empty item, so an empty list gives one empty item and "a,,b" gives three; the
  // caller skips empty ones.
  std::vector<std::string> items(1);
  for (std::size_t index = 0; index < list.size(); ++index) {
    const char character = list[index];
    if (character == ',') {
      items.emplace_back();
    } else if (character == '\\') {
      if (index + 1 == list.size() || (list[index + 1] != ',' && list[index + 1] != '\\')) {
        return std::unexpected(fmt::format(
            "in mount options '{}', a backslash must come before a comma or a backslash", list));
      }
      // Steps over the backslash, so the character after it is taken as it is: "a\,b,c" gives
      // "a,b" and "c".
      items.back() += list[++index];
    } else {
      items.back() += character;
    }
  }
  return items;
}

const MountOption* find_mount_option(std::string_view name) {
  const auto found = std::ranges::find_if(
      MOUNT_OPTIONS, [&](const MountOption& option) { return option.name() == name; });
  return found == std::ranges::end(MOUNT_OPTIONS) ? nullptr : &*found;
}

std::expected<unsigned, std::string> parse_thread_count(std::string_view text) {
  unsigned count = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  constexpr unsigned MOST = 1000;
  // from_chars takes no sign or leading blank and stops at the first other character, so "8x"
  // fails on `end`; a number too large for unsigned fails on `error`.
  if (error != std::errc() || end != text.data() + text.size() || count == 0 || count > MOST) {
    return std::unexpected(
        fmt::format("max_threads takes a number of threads from 1 to {}, not '{}'", MOST, text));
  }
  return count;
}

// Adds one item of a list to `settings`.
std::expected<void, std::string> add_item(const std::string& item, MountSettings& settings) {
  const std::string_view name = mount_option_name(item);
  const MountOption* option = find_mount_option(name);
  if (option == nullptr) {
    return std::unexpected(fmt::format(
        "unknown mount option '{}' (the options -o takes are listed by 'mount --help')", name));
  }
  if (option->use == MountOptionUse::Refused) {
    return std::unexpected(fmt::format("mount option '{}' {}", name, option->help));
  }
  // "cache_size=" has a value, but an empty one, and is refused below like a plain "cache_size".
  const bool has_value = name.size() < item.size();
  const std::string_view value = has_value ? std::string_view(item).substr(name.size() + 1) : "";
  if (option->takes_value() && value.empty()) {
    return std::unexpected(
        fmt::format("mount option '{}' needs a value: {}", name, option->written));
  }
  if (!option->takes_value() && has_value) {
    return std::unexpected(fmt::format("mount option '{}' takes no value", name));
  }
  if (name == "cache_size") {
    auto bytes = parse_byte_size(value);
    if (!bytes) return std::unexpected(bytes.error());
    settings.cache_bytes = *bytes;
  } else if (name == "max_threads") {
    auto count = parse_thread_count(value);
    if (!count) return std::unexpected(count.error());
    settings.most_threads = *count;
  } else {
    settings.passed_on.push_back(item);
  }
  return {};
}

}  // namespace

std::expected<MountSettings, std::string> parse_mount_options(
    std::span<const std::string_view> lists) {
  MountSettings settings;
  for (const std::string_view list : lists) {
    auto items = list_items(list);
    if (!items) return std::unexpected(items.error());
    for (const std::string& item : *items) {
      if (item.empty()) continue;
      if (auto added = add_item(item, settings); !added) return std::unexpected(added.error());
    }
  }
  return settings;
}

std::expected<std::uint32_t, std::string> check_mount_options(std::string_view list) {
  const std::string_view lists[] = {list};
  auto settings = parse_mount_options(lists);
  if (!settings) return std::unexpected(settings.error());
  // The 0 carries no meaning; the caller learns only whether the list is valid.
  return 0;
}

std::expected<std::uint64_t, std::string> parse_byte_size(std::string_view text) {
  const auto refuse = [&] {
    return std::unexpected(fmt::format(
        "cache_size takes a number of bytes, optionally followed by K, M or G, not '{}'", text));
  };
  unsigned shift = 0;
  std::string_view digits = text;
  if (!digits.empty()) {
    switch (digits.back()) {
      case 'K': shift = 10; break;
      case 'M': shift = 20; break;
      case 'G': shift = 30; break;
      default: break;
    }
    if (shift != 0) digits.remove_suffix(1);
  }
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // "K" alone leaves no digits and is refused. "64M" gives 64 with a shift of 20, which is
  // 67,108,864.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    return refuse();
  }
  constexpr std::uint64_t MOST = std::uint64_t{1} << 63;
  // Compared before shifting, so no bits are lost: with G the limit is 2^33, and 8589934592G is
  // exactly 2^63.
  if (number > (MOST >> shift)) return refuse();
  return number << shift;
}

}  // namespace brackenmoor_dat::explorer
