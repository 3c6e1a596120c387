// The report formats, one writer each, and the JSON form of a check list.
#pragma once

#include <memory>
#include <ostream>
#include <span>

#include "report.hpp"
#include "selection.hpp"

namespace check_runner {

// One line per check: "test NAME ... ok".
std::unique_ptr<ReportWriter> make_pretty_report(std::ostream& out, const ReportSettings& settings);

// One character per check: "." "F" or "i".
std::unique_ptr<ReportWriter> make_terse_report(std::ostream& out, const ReportSettings& settings);

// One JSON object per line: the suite's start, each check's start and result, the suite's end.
std::unique_ptr<ReportWriter> make_json_report(std::ostream& out, const ReportSettings& settings);

// One JUnit XML document on one line, written when the run ends.
std::unique_ptr<ReportWriter> make_junit_report(std::ostream& out, const ReportSettings& settings);

// The JSON check list: a discovery event, one event per check with its source
// span, and a completion event with the counts.
void write_json_check_list(std::ostream& out, std::span<const SelectedCheck> checks);

}  // namespace check_runner
