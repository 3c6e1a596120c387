/*
 * Walks the registry once and keeps pointers into it rather than copies, so the registry must
 * outlive the selection.
 */
#include "selection.hpp"

#include <algorithm>
#include <string>
#include <string_view>

namespace check_runner {
namespace {

// An empty pattern is found in every name, but under exact it equals only an empty name.
bool matches(std::string_view full_name, std::string_view pattern, bool exact) {
  return exact ? full_name == pattern : full_name.find(pattern) != std::string_view::npos;
}

// False for an empty list: no skips drop nothing, while no filters need their own test in
// select_checks to mean every check.
bool matches_any(std::string_view full_name, const std::vector<std::string>& patterns, bool exact) {
  return std::ranges::any_of(
      patterns, [&](const std::string& pattern) { return matches(full_name, pattern, exact); });
}

}  // namespace

Selection select_checks(std::span<const CheckDescriptor> registry, const RunOptions& options) {
  Selection selection;
  for (const CheckDescriptor& check : registry) {
    const bool named =
        options.filters.empty() || matches_any(check.full_name, options.filters, options.exact);
    const bool skipped = matches_any(check.full_name, options.skips, options.exact);
    const bool wanted_by_ignore_mode = options.ignored != IgnoredChecks::Only || check.ignored;
    if (named && !skipped && wanted_by_ignore_mode) {
      // Under Skip an ignored check stays selected with runs false, so it is not counted as
      // filtered out.
      const bool runs = !check.ignored || options.ignored != IgnoredChecks::Skip;
      selection.checks.push_back({&check, runs});
    }
  }
  selection.filtered_out = registry.size() - selection.checks.size();
  return selection;
}

}  // namespace check_runner
