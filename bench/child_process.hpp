// Running a program as a child process for the whole-process benchmarks.
#pragma once

#include <string>
#include <vector>

namespace brackenmoor_dat::bench {

// Runs `arguments` (the program, looked up on PATH, then its arguments) with
// standard output going to `output` (by default nowhere) and returns its wall
// time in seconds, from start to exit; throws std::runtime_error when it cannot
// start or does not exit with `expected_status`.
double run_process(const std::vector<std::string>& arguments,
                   const std::string& output = "/dev/null", int expected_status = 0);

}  // namespace brackenmoor_dat::bench
