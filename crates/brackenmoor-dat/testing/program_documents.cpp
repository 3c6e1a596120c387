/*
 * Examines documents by handing them to the real tools, groff and bash, through run_program and
 * turning what they print into results. A page goes through groff twice, once for its warnings and
 * once for its text; a completion script is sourced and its function called in a fresh bash. A
 * tool that cannot be run or ends with a nonzero status becomes an error.
 */
#include <brackenmoor_dat/testing/program_documents.hpp>

#include <algorithm>
#include <sstream>
#include <vector>

#include <fmt/format.h>

#include <brackenmoor_dat/testing/program_runner.hpp>

namespace brackenmoor_dat::testing {

namespace {

std::expected<ProgramRun, std::string> run_groff(std::vector<std::string> arguments) {
  auto run = run_program(GROFF_PROGRAM, arguments);
  if (!run) return run;
  if (run->exit_status != 0) {
    return std::unexpected(
        fmt::format("groff ended with status {}: {}", run->exit_status, run->standard_error));
  }
  return run;
}

}  // namespace

std::expected<RenderedManualPage, std::string> render_manual_page(
    const std::filesystem::path& path) {
  // -z: check only, writing nothing; -ww: every warning.
  auto checked = run_groff({"-man", "-ww", "-z", path.string()});
  if (!checked) return std::unexpected(std::move(checked).error());
  // Lines of 1000 ens; -P-cbou: no escape sequences, bold, overstrike or underlining.
  auto rendered = run_groff({"-man", "-Tascii", "-rLL=1000n", "-P-cbou", path.string()});
  if (!rendered) return std::unexpected(std::move(rendered).error());
  // Warnings alone do not fail a run, so what either run wrote to standard error is kept here.
  return RenderedManualPage{.warnings = checked->standard_error + rendered->standard_error,
                            .text = rendered->standard_output};
}

std::expected<std::vector<std::string>, std::string> bash_completions(
    const std::filesystem::path& script, const std::string& function,
    const std::vector<std::string>& words, const std::filesystem::path& directory) {
  // The word after the command becomes $0, so script, directory and function are $1 to $3; after
  // the shift only `words` remain. Three words give COMP_CWORD 2, the index of the last.
  std::vector<std::string> arguments{
      "-c",
      "source \"$1\" && cd \"$2\" && function=$3 && shift 3 && COMP_WORDS=(\"$@\") && "
      "COMP_CWORD=$(($# - 1)) && \"$function\" && printf '%s\\n' \"${COMPREPLY[@]}\"",
      "bash",
      script.string(),
      directory.string(),
      function};
  arguments.insert(arguments.end(), words.begin(), words.end());
  auto run = run_program("/bin/bash", arguments);
  if (!run) return std::unexpected(std::move(run).error());
  if (run->exit_status != 0 || !run->standard_error.empty()) {
    return std::unexpected(
        fmt::format("bash ended with status {}: {}", run->exit_status, run->standard_error));
  }
  std::vector<std::string> offered;
  std::istringstream lines(run->standard_output);
  for (std::string line; std::getline(lines, line);) {
    // With an empty COMPREPLY, printf still prints one newline, which must not count as an offer.
    if (!line.empty()) offered.push_back(line);
  }
  std::ranges::sort(offered);
  return offered;
}

}  // namespace brackenmoor_dat::testing
