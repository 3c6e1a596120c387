// Which registered checks a run covers, and which of those actually run.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include <check_runner/check.hpp>
#include <check_runner/command_line.hpp>

namespace check_runner {

// One check a run covers.
struct SelectedCheck {
  const CheckDescriptor* check;
  bool runs;  // false: reported "ignored" without running
};

// The checks a run covers, in registry order, and how many it leaves out.
struct Selection {
  std::vector<SelectedCheck> checks;
  std::size_t filtered_out = 0;  // registry size minus checks.size()
};

// Selects from `registry` by the name filters, skips and ignored-check mode of `options`.
// Matching is byte-wise and case-sensitive: by substring, or by equality under --exact.
Selection select_checks(std::span<const CheckDescriptor> registry, const RunOptions& options);

}  // namespace check_runner
