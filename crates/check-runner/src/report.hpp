// The report a run writes: a header, one result per check, the sections of
// collected output, and the summary, in one of the report formats. Writers
// only format; the caller decides where the stream goes and serialises access
// to it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include <check_runner/check.hpp>
#include <check_runner/command_line.hpp>

#include "selection.hpp"

namespace check_runner {

// How a check ended.
enum class CheckStatus { Passed, Failed, Ignored };

// One check's result and what it wrote while it ran.
struct CheckOutcome {
  const CheckDescriptor* check;
  CheckStatus status;
  std::string output;  // collected output, ending with the stop report if it stopped
  std::chrono::nanoseconds duration{};  // how long the body ran (zero when it did not run)
};

// What shapes a report beyond its format.
struct ReportSettings {
  ReportFormat format = ReportFormat::Pretty;
  bool show_output = false;    // also show the collected output of passing checks
  bool colored = false;        // colour the result words
  bool report_time = false;    // show each check's own time
  bool one_at_a_time = false;  // checks run one after another, so a line can start before its check
};

// Writes a run's report to a stream, flushing after each piece.
class ReportWriter {
 public:
  virtual ~ReportWriter() = default;

  // Writes the header for a run covering `check_count` checks, run in an order
  // drawn from `shuffle_seed` when it is set.
  virtual void run_started(std::size_t check_count, std::optional<std::uint64_t> shuffle_seed) = 0;

  // Called just before each check starts, or is reported ignored.
  virtual void check_started(std::string_view full_name) = 0;

  // Writes the result of one check as it ends.
  virtual void check_finished(const CheckOutcome& outcome) = 0;

  // Writes the output sections and the summary; `outcomes` holds every check
  // of the run, `elapsed` the time since just before the first check started.
  virtual void run_finished(std::span<const CheckOutcome> outcomes, std::size_t filtered_out,
                            std::chrono::duration<double> elapsed) = 0;
};

// A writer of the report in `settings.format`.
std::unique_ptr<ReportWriter> make_report_writer(std::ostream& out, const ReportSettings& settings);

// Lists the checks without running them: in JSON, one discovery event per
// check between two suite events; otherwise "NAME: test" for each check, then
// (except in the terse format) the count line.
void write_check_list(std::ostream& out, std::span<const SelectedCheck> checks,
                      ReportFormat format);

}  // namespace check_runner
