// Running the selected checks on worker threads.
#pragma once

#include <cstddef>
#include <ostream>
#include <span>
#include <vector>

#include "report.hpp"
#include "selection.hpp"

namespace check_runner {

// Runs `checks`, starting them in order, at most `thread_count` (at least 1)
// at once, each on a thread of its own named after it, and times each. With
// `capture` each check's output is collected into its outcome; otherwise it
// goes straight to `out`. Reports each check to `report` as it starts and as
// it ends, under output_lock(), and returns the outcomes in the order they ended.
std::vector<CheckOutcome> run_checks(std::span<const SelectedCheck> checks,
                                     std::size_t thread_count, bool capture, ReportWriter& report,
                                     std::ostream& out);

}  // namespace check_runner
