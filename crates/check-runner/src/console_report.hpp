// What the two console report formats, pretty and terse, share: the header,
// the sections of collected output, the summary and the colouring of result words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>

#include "report.hpp"

namespace check_runner {

// The colours the console formats give their result words.
enum class ResultColor { Green, Red, Yellow };

// A console report; subclasses write the per-check results.
class ConsoleReport : public ReportWriter {
 public:
  // Writes to `out`, which must outlive the report.
  ConsoleReport(std::ostream& out, const ReportSettings& settings);

  // "\nrunning N tests\n", with " (shuffle seed: S)" before the line break in a shuffled run.
  void run_started(std::size_t check_count, std::optional<std::uint64_t> shuffle_seed) override;

  // The successes section (with --show-output), the failures section and the summary line.
  void run_finished(std::span<const CheckOutcome> outcomes, std::size_t filtered_out,
                    std::chrono::duration<double> elapsed) override;

 protected:
  // Writes `text` as it is.
  void write(std::string_view text);

  // Writes `word`, in `color` when the report is coloured.
  void write_colored(std::string_view word, ResultColor color);

  // Flushes the stream after a piece of the report.
  void flush();

  // What shapes this report, as given at construction.
  const ReportSettings& settings() const noexcept { return settings_; }

  // The number of checks the run covers, as given to run_started.
  std::size_t check_count() const noexcept { return check_count_; }

 private:
  std::ostream& out_;
  ReportSettings settings_;
  std::size_t check_count_ = 0;
};

// "test" for one check, "tests" otherwise.
std::string_view checks_noun(std::size_t count);

}  // namespace check_runner
