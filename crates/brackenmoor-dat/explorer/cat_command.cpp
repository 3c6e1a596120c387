// `cat`: one file's bytes, decompressed, on the output stream.
#include <cstdio>

#include "archive_access.hpp"
#include "commands.hpp"

namespace brackenmoor_dat::explorer {

int run_cat(const CatOptions& options, const Console& console) {
  const auto database = open_archive(options.archive, console);
  if (!database) return EXIT_FAILED;
  const auto contents = read_file(*database, options.id, console);
  if (!contents) return EXIT_FAILED;
  if (console.out_is_terminal && !options.force) {
    report_failure(console, "cat",
                   "refusing to write binary data to a terminal (redirect standard output, or "
                   "give --force)");
    return EXIT_FAILED;
  }
  // A failed write shows in the stream's error state, which the program checks
  // once all output is flushed.
  std::fwrite(contents->data(), 1, contents->size(), console.out);
  return EXIT_OK;
}

}  // namespace brackenmoor_dat::explorer
