// The environment settings the audit's checks read, as its --help and its
// manual page describe them (after the check runner's own).
#pragma once

#include <check_runner/command_line.hpp>

inline constexpr check_runner::EnvironmentSetting AUDIT_ENVIRONMENT[] = {
    {"BRACKENMOOR_PORTAL_DAT",
     "Path of the portal archive to audit (default: dats/portal.dat in the source tree)"},
};
