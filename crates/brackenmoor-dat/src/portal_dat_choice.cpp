/*
 * Picks the variable's value if it names something that exists, else the fallback, else nothing.
 */
#include <brackenmoor_dat/internal/portal_dat_choice.hpp>

#include <sys/stat.h>

#include "text.hpp"

namespace brackenmoor_dat::utils {
namespace {

// Existence test: the metadata query, following links, succeeds.
bool exists_following_links(const std::filesystem::path& path) {
  struct stat status{};
  // Any failure counts as absence, including a denied search of a parent directory; a directory
  // counts as existing.
  return ::stat(path.c_str(), &status) == 0;
}

}  // namespace

std::optional<std::filesystem::path> choose_portal_dat_path(const char* variable_value,
                                                            const std::filesystem::path& fallback) {
  // Null is ruled out before the text is read.
  if (variable_value != nullptr && text::is_valid_utf8(variable_value)) {
    std::filesystem::path candidate(variable_value);
    if (exists_following_links(candidate)) return candidate;
  }
  if (exists_following_links(fallback)) return fallback;
  return std::nullopt;
}

}  // namespace brackenmoor_dat::utils
