/*
 * Writes what surrounds the per-check results on a console: a header when the run starts, then the
 * collected output, the failed names and the result line when it ends. run_started keeps the check
 * count, so it has to run before a subclass reads check_count(). Text reaches the stream through
 * write, and write_colored wraps a word in escape sequences only when the settings ask for colour.
 * run_finished works from the outcomes it is handed and stores none of them.
 */
#include "console_report.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace check_runner {
namespace {

// The sequences an xterm-compatible terminal takes to start a colour and to
// return to plain text.
std::string_view color_start(ResultColor color) {
  switch (color) {
    case ResultColor::Green: return "\x1b[32m";
    case ResultColor::Red: return "\x1b[31m";
    case ResultColor::Yellow: return "\x1b[33m";
  }
  // The switch has no default, so a compiler can warn about an enumerator without a case; this
  // return covers values outside the enumeration.
  return "";
}
constexpr std::string_view COLOR_END = "\x1b(B\x1b[m";

}  // namespace

std::string_view checks_noun(std::size_t count) { return count == 1 ? "test" : "tests"; }

ConsoleReport::ConsoleReport(std::ostream& out, const ReportSettings& settings)
    : out_(out), settings_(settings) {}

void ConsoleReport::write(std::string_view text) {
  // An unformatted write, so a width or fill set on the stream cannot pad the text and null bytes
  // in captured output pass through.
  out_.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void ConsoleReport::write_colored(std::string_view word, ResultColor color) {
  if (settings_.colored) {
    write(color_start(color));
    write(word);
    write(COLOR_END);
  } else {
    write(word);
  }
}

void ConsoleReport::flush() { out_.flush(); }

void ConsoleReport::run_started(std::size_t check_count,
                                std::optional<std::uint64_t> shuffle_seed) {
  check_count_ = check_count;
  const std::string seed =
      shuffle_seed.has_value() ? fmt::format(" (shuffle seed: {})", *shuffle_seed) : "";
  write(fmt::format("\nrunning {} {}{}\n", check_count, checks_noun(check_count), seed));
  // Makes the header visible before the results that follow, even if a check hangs.
  flush();
}

void ConsoleReport::run_finished(std::span<const CheckOutcome> outcomes, std::size_t filtered_out,
                                 std::chrono::duration<double> elapsed) {
  // The section for the checks of one status: the heading, the collected
  // output of those that wrote any, the heading again and their names, sorted.
  const auto write_section = [&](std::string_view heading, CheckStatus status) {
    std::vector<std::string_view> names;
    std::string outputs;
    for (const CheckOutcome& outcome : outcomes) {
      if (outcome.status != status) {
        continue;
      }
      names.push_back(outcome.check->full_name);
      // Output blocks keep the order of the outcomes, while the names are sorted further down. A
      // check without output gets no block but is still listed by name.
      if (!outcome.output.empty()) {
        outputs +=
            fmt::format("---- {} stdout ----\n{}\n", outcome.check->full_name, outcome.output);
      }
    }
    write(fmt::format("\n{}:\n", heading));
    if (!outputs.empty()) {
      write("\n");
      write(outputs);
    }
    write(fmt::format("\n{}:\n", heading));
    std::ranges::sort(names);
    for (const std::string_view name : names) {
      write(fmt::format("    {}\n", name));
    }
  };
  const auto count = [&](CheckStatus status) {
    return std::ranges::count(outcomes, status, &CheckOutcome::status);
  };
  const auto failed = count(CheckStatus::Failed);
  // With show_output this section appears even when nothing passed; the failures section needs at
  // least one failure.
  if (settings_.show_output) {
    write_section("successes", CheckStatus::Passed);
  }
  if (failed != 0) {
    write_section("failures", CheckStatus::Failed);
  }
  write("\ntest result: ");
  // Failures alone decide the word, so a run with no outcomes, or with ignored ones only, ends in
  // "ok".
  if (failed == 0) {
    write_colored("ok", ResultColor::Green);
  } else {
    write_colored("FAILED", ResultColor::Red);
  }
  write(fmt::format(
      ". {} passed; {} failed; {} ignored; 0 measured; {} filtered out; finished in {:.2f}s\n\n",
      count(CheckStatus::Passed), failed, count(CheckStatus::Ignored), filtered_out,
      elapsed.count()));
  flush();
}

}  // namespace check_runner
