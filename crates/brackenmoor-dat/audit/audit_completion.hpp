// The bash completion script of shield_stance_backhand_audit, made from the
// check runner's option table: it completes the options and the values of
// those that take a fixed set (--format, --color, -Z).
#pragma once

#include <string>

// The script, to be sourced by bash (bash-completion loads it from
// share/bash-completion/completions/shield_stance_backhand_audit); it defines
// the function _shield_stance_backhand_audit and registers it.
std::string audit_completion_script();
