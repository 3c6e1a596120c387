// Running one check's body and judging how it ended.
#pragma once

#include <check_runner/check.hpp>

#include "report.hpp"

namespace check_runner {

// Runs the body of `check` on the calling thread and returns Passed or Failed
// by its stop expectation. Catches every stop and exception, writing the stop
// report, a returned error or a note on an unmet stop expectation with
// write_output, so they land where the calling thread's output goes.
CheckStatus execute_check(const CheckDescriptor& check);

}  // namespace check_runner
