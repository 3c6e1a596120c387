// The report a run writes: a header, one result per check, the sections of
// collected output, and the summary. Writers only format; the caller decides
// where the stream goes and serialises access to it.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include <check_runner/check.hpp>
#include <check_runner/selection.hpp>

namespace check_runner {

// How a check ended.
enum class CheckStatus { Passed, Failed, Ignored };

// One check's result and what it wrote while it ran.
struct CheckOutcome {
  const CheckDescriptor* check;
  CheckStatus status;
  std::string output;  // collected output, ending with the stop report if it stopped
};

// Writes a run's report to a stream, flushing after each piece.
class ReportWriter {
 public:
  virtual ~ReportWriter() = default;

  // Writes the header for a run covering `check_count` checks.
  virtual void run_started(std::size_t check_count) = 0;

  // Called only when checks run one at a time, just before the named check starts.
  virtual void check_started(std::string_view full_name) = 0;

  // Writes the result of one check as it ends.
  virtual void check_finished(const CheckOutcome& outcome) = 0;

  // Writes the output sections and the summary; `outcomes` holds every check
  // of the run, `elapsed` the time since just before the first check started.
  virtual void run_finished(std::span<const CheckOutcome> outcomes, std::size_t filtered_out,
                            std::chrono::duration<double> elapsed) = 0;
};

// A writer of one line per check ("test NAME ... ok"), or of one character per
// check when `quiet`; with `show_output`, passing checks' output is shown too.
std::unique_ptr<ReportWriter> make_report_writer(std::ostream& out, bool quiet, bool show_output);

// Writes "NAME: test" for each check, then (unless `quiet`) the count line.
void write_check_list(std::ostream& out, std::span<const SelectedCheck> checks, bool quiet);

}  // namespace check_runner
