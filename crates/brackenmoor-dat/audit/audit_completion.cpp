/*
 * Builds a bash completion script as one string from a single walk over the check runner's option
 * table. The walk gathers every option spelling in one list and writes a case arm for each option
 * that takes a value. Those arms come first in the script and return, so the general test on the
 * current word is reached only when the previous word isn't such an option.
 */
#include "audit_completion.hpp"

#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <check_runner/command_line.hpp>
#include <program_documents/completion_script.hpp>

namespace {

constexpr std::string_view PROGRAM = "shield_stance_backhand_audit";
constexpr std::string_view FUNCTION = "_shield_stance_backhand_audit";

// The ways of writing `option`: "-q", "--quiet".
std::vector<std::string> option_words(const check_runner::RunnerOption& option) {
  std::vector<std::string> words;
  if (option.short_name != '\0') words.push_back(fmt::format("-{}", option.short_name));
  if (!option.long_name.empty()) words.push_back(fmt::format("--{}", option.long_name));
  return words;
}

}  // namespace

std::string audit_completion_script() {
  std::vector<std::string> every_option;
  std::string values;
  for (const check_runner::RunnerOption& option : check_runner::runner_options()) {
    const std::vector<std::string> words = option_words(option);
    every_option.insert(every_option.end(), words.begin(), words.end());
    // A plain flag gets no arm, so the word after it still completes as an option or filter.
    if (!option.takes_value) continue;
    const std::vector<std::string> choices(option.choices.begin(), option.choices.end());
    // Spellings joined with | make one case pattern, such as -x|--example. With no fixed choices
    // the arm offers nothing yet still returns, which keeps option names out of a free value's
    // place.
    values += fmt::format("    {}) {}; return ;;\n", fmt::join(words, "|"),
                          choices.empty() ? program_documents::offer_nothing()
                                          : program_documents::offer_words(choices));
  }
  std::string script = program_documents::completion_function_start(PROGRAM, FUNCTION);
  script += fmt::format("  case $previous in\n{}  esac\n", values);
  // Filters are parts of check names: nothing to offer.
  script +=
      fmt::format("  if [[ $current == -* ]]; then {}; else {}; fi\n",
                  program_documents::offer_words(every_option), program_documents::offer_nothing());
  script += program_documents::completion_function_end(PROGRAM, FUNCTION);
  return script;
}
