// Test support for the programs' documents: a manual page rendered by groff
// with the man macros, as the man command would show it, with every warning
// groff gives on the way; and what a bash completion script offers.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace brackenmoor_dat::testing {

// What groff made of a manual page.
struct RenderedManualPage {
  // Everything groff warned of with all warnings on (-ww); empty for a clean page.
  std::string warnings;
  // The page as plain ASCII text, in lines long enough that no paragraph is
  // broken or hyphenated, without bold or underlining.
  std::string text;
};

// Renders the manual page source at `path`. Fails when groff cannot be run
// or ends with a status other than 0.
std::expected<RenderedManualPage, std::string> render_manual_page(
    const std::filesystem::path& path);

// What bash offers, sorted, when the completion script at `script` completes
// the last of `words` (a command line as bash splits it, '=' a word of its
// own, the program's name first) by calling its function `function`, in the
// directory `directory`. Fails when bash cannot be run, ends with a status
// other than 0 or writes to standard error.
std::expected<std::vector<std::string>, std::string> bash_completions(
    const std::filesystem::path& script, const std::string& function,
    const std::vector<std::string>& words, const std::filesystem::path& directory);

}  // namespace brackenmoor_dat::testing
