// The harness's view of one copy of the library. Compiled once per copy with
// BRACKENMOOR_AB_COPY naming its accessor (copy_a or copy_b) and
// BRACKENMOOR_AB_LABEL its label, against that copy's headers and with the
// library's namespace renamed, so that `brackenmoor_dat::` below is the copy's.
#include "copy_under_test.hpp"

#include <brackenmoor_dat/dat_database.hpp>
#include <brackenmoor_dat/utils.hpp>

#if !defined(BRACKENMOOR_AB_COPY) || !defined(BRACKENMOOR_AB_LABEL)
#error "BRACKENMOOR_AB_COPY and BRACKENMOOR_AB_LABEL must name the copy this file is compiled for"
#endif

namespace brackenmoor_ab {
namespace {

std::size_t open_archive(const std::filesystem::path& path) {
  const auto database = brackenmoor_dat::DatDatabase::open(path);
  return database ? database->entries().size() : 0;
}

}  // namespace

CopyUnderTest BRACKENMOOR_AB_COPY() {
  return {.label = BRACKENMOOR_AB_LABEL,
          .decompress_lrs = brackenmoor_dat::utils::decompress_lrs,
          .open_archive = open_archive};
}

}  // namespace brackenmoor_ab
