// `ls`: the directory entries, sorted by id, as aligned columns or JSON.
#include <fmt/format.h>

#include "archive_access.hpp"
#include "commands.hpp"
#include "entry_listing.hpp"

namespace brackenmoor_dat::explorer {

int run_list(const ListOptions& options, const Console& console) {
  const auto database = open_archive(options.archive, console);
  if (!database) return EXIT_FAILED;
  const auto entries = sorted_entries(database->entries(), options.type_byte);
  fmt::print(console.out, "{}",
             options.json ? entry_listing_json(entries) : entry_listing_text(entries));
  return EXIT_OK;
}

}  // namespace brackenmoor_dat::explorer
