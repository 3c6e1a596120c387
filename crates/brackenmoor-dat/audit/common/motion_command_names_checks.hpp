// The three checks that pin the motion command vocabulary: its order, its
// lookup and its classification. They run under the check runner, in the audit
// program and in the tests; the vocabulary itself knows nothing of the runner.
#pragma once

#include <span>

#include <check_runner/check.hpp>

#include "common/motion_command_names.hpp"

namespace common::motion_command_names {

// Returns when `rows` ascend strictly by id; otherwise stops the calling check,
// naming the first pair that does not ascend.
void stop_unless_strictly_sorted(std::span<const MotionCommandName> rows);

namespace tests {

// Proves that the table's ids ascend strictly, which the lookup relies on.
check_runner::CheckResult table_is_strictly_sorted_for_binary_search();

// Pins eight lookups: seven names and one id that no row holds.
check_runner::CheckResult lookup_known_commands();

// Pins the classes of twelve known ids.
check_runner::CheckResult classify_known_commands();

}  // namespace tests

}  // namespace common::motion_command_names
