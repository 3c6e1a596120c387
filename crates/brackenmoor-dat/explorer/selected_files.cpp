#include "selected_files.hpp"

#include "archive_access.hpp"
#include "selection.hpp"

namespace brackenmoor_dat::explorer {

// Turns a command line into an opened archive and the ids selected there, parsing the selection
// before the archive is opened.
std::expected<SelectedFiles, int> open_selected_files(const Arguments& arguments,
                                                      const Console& console) {
  const auto selection = Selection::read(arguments, console.in);
  if (!selection) return std::unexpected(report_selection_error(selection.error(), console));
  // The first operand is read unchecked, so callers must pass arguments that hold at least one
  // operand.
  const std::string_view archive = arguments.operands()[0];
  auto database = open_archive(archive, console);
  if (!database) return std::unexpected(EXIT_FAILED);
  auto ids = selection->files_in(database->entries(), archive);
  if (!ids) return std::unexpected(report_selection_error(ids.error(), console));
  return SelectedFiles{std::move(*database), std::move(*ids)};
}

}  // namespace brackenmoor_dat::explorer
