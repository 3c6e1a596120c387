/*
 * Chooses the writer for a report format and, without running anything, lists checks either
 * through the JSON list or as text gathered in one string and written by a single call.
 */
#include "report.hpp"

#include <fmt/format.h>

#include "console_report.hpp"
#include "report_formats.hpp"

namespace check_runner {

std::unique_ptr<ReportWriter> make_report_writer(std::ostream& out,
                                                 const ReportSettings& settings) {
  switch (settings.format) {
    // Pretty leaves the switch for the last return, which also covers a value outside the
    // enumerators.
    case ReportFormat::Pretty: break;
    case ReportFormat::Terse: return make_terse_report(out, settings);
    case ReportFormat::Json: return make_json_report(out, settings);
    case ReportFormat::Junit: return make_junit_report(out, settings);
  }
  return make_pretty_report(out, settings);
}

void write_check_list(std::ostream& out, std::span<const SelectedCheck> checks,
                      ReportFormat format) {
  if (format == ReportFormat::Json) {
    write_json_check_list(out, checks);
    return;
  }
  std::string listing;
  for (const SelectedCheck& selected : checks) {
    listing += fmt::format("{}: test\n", selected.check->full_name);
  }
  if (format != ReportFormat::Terse) {
    // The blank line only parts names from the count, so an empty list gives just "0 tests, 0
    // benchmarks".
    if (!checks.empty()) {
      listing += "\n";
    }
    listing += fmt::format("{} {}, 0 benchmarks\n", checks.size(), checks_noun(checks.size()));
  }
  out.write(listing.data(), static_cast<std::streamsize>(listing.size()));
  out.flush();
}

}  // namespace check_runner
