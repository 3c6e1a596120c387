// SelectedFiles: what a command that selects files works on: its archive,
// opened, and the ids its selection resolves to there.
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include <brackenmoor_dat/dat_database.hpp>

#include "arguments.hpp"
#include "console.hpp"

namespace brackenmoor_dat::explorer {

struct SelectedFiles {
  DatDatabase database;
  // Ascending, each once (Selection::files_in).
  std::vector<std::uint32_t> ids;
};

// Reads the selection that `arguments` give (Selection::read, "-" reading the
// console's input), opens the archive their first operand names
// (open_archive) and resolves the selection against its index
// (Selection::files_in). On the first failure, reports it on the console in
// one line and gives the exit status: EXIT_FAILED for a list or an archive
// that cannot be read, EXIT_USAGE for a list that holds something other than
// ids or a selection that matches nothing.
std::expected<SelectedFiles, int> open_selected_files(const Arguments& arguments,
                                                      const Console& console);

}  // namespace brackenmoor_dat::explorer
