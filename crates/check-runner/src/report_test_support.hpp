// Writing a whole report from given outcomes, for the report formats' tests.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "report.hpp"

namespace check_runner {

// The report a writer with `settings` makes of a run whose checks ended as
// `outcomes`, in that order, each reported started just before it ended.
inline std::string whole_report(
    const std::vector<CheckOutcome>& outcomes, const ReportSettings& settings,
    std::size_t filtered_out = 0,
    std::chrono::duration<double> elapsed = std::chrono::duration<double>(1.234),
    std::optional<std::uint64_t> shuffle_seed = std::nullopt) {
  std::ostringstream out;
  const auto writer = make_report_writer(out, settings);
  writer->run_started(outcomes.size(), shuffle_seed);
  for (const CheckOutcome& outcome : outcomes) {
    writer->check_started(outcome.check->full_name);
    writer->check_finished(outcome);
  }
  writer->run_finished(outcomes, filtered_out, elapsed);
  return out.str();
}

}  // namespace check_runner
