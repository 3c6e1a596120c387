// The manual page of shield_stance_backhand_audit (section 1), made from the
// check runner's option table and environment settings and the audit's own,
// so that every option the runner parses is documented there as in --help.
#pragma once

#include <string>
#include <string_view>

// The page's roff source (the man macros): NAME, SYNOPSIS, DESCRIPTION,
// OPTIONS, ENVIRONMENT, FILES (`fallback_portal_dat`, where the program looks
// for the archive when the environment names none), EXIT STATUS and SEE ALSO.
std::string audit_manual_page(std::string_view fallback_portal_dat);
