/*
 * Takes the archive's path from the library's own lookup, unchanged.
 */
#include "portal_dat_location.hpp"

#include <brackenmoor_dat/utils.hpp>

std::optional<std::filesystem::path> audit_portal_dat_path() {
  return brackenmoor_dat::utils::get_portal_dat_path();
}
