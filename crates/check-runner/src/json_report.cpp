/*
 * Reports a run, or a listing of checks, as one JSON object per line, each flushed as soon as it
 * is written so that a reader can follow along. During a run, JsonReport writes events as checks
 * start and finish, then a summary whose counts are taken from the final outcomes, not gathered on
 * the way. write_json_check_list uses the same line writer but runs nothing. Names and outputs
 * pass through json_string, so a line break inside them cannot split an event.
 */
#include "report_formats.hpp"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "json_text.hpp"
#include "seconds_text.hpp"

namespace check_runner {
namespace {

// Writes one event line and flushes it.
void write_event(std::ostream& out, std::string_view event) {
  out.write(event.data(), static_cast<std::streamsize>(event.size()));
  out << '\n';
  out.flush();
}

// One JSON object per line, keys in a fixed order, for tools that read test events.
class JsonReport final : public ReportWriter {
 public:
  // Holds `out` by reference, so the stream must outlive the report; the settings are copied.
  JsonReport(std::ostream& out, const ReportSettings& settings) : out_(out), settings_(settings) {}

  void run_started(std::size_t check_count, std::optional<std::uint64_t> shuffle_seed) override {
    // The fragment brings its own comma, so the object stays valid without it. Three checks and
    // seed 7 end in "test_count": 3, "shuffle_seed": 7 }.
    const std::string seed =
        shuffle_seed.has_value() ? fmt::format(", \"shuffle_seed\": {}", *shuffle_seed) : "";
    write_event(out_,
                fmt::format(R"({{ "type": "suite", "event": "started", "test_count": {}{} }})",
                            check_count, seed));
  }

  void check_started(std::string_view full_name) override {
    // The name placeholder has no quotes around it because json_string supplies them.
    write_event(out_, fmt::format(R"({{ "type": "test", "event": "started", "name": {} }})",
                                  json_string(full_name)));
  }

  void check_finished(const CheckOutcome& outcome) override {
    std::string_view event = "ok";
    switch (outcome.status) {
      case CheckStatus::Passed: break;
      case CheckStatus::Failed: event = "failed"; break;
      case CheckStatus::Ignored: event = "ignored"; break;
    }
    // The object is left open here, since optional keys may follow; the closing brace is added
    // once they are in.
    std::string line = fmt::format(R"({{ "type": "test", "name": {}, "event": "{}")",
                                   json_string(outcome.check->full_name), event);
    if (settings_.report_time && outcome.status != CheckStatus::Ignored) {
      line += fmt::format(R"(, "exec_time": {})", seconds_text(outcome.duration));
    }
    // Failed and ignored checks show their output regardless of the setting, passed ones only with
    // show_output. Empty output leaves the key out altogether.
    const bool shows_output = settings_.show_output || outcome.status != CheckStatus::Passed;
    if (shows_output && !outcome.output.empty()) {
      line += fmt::format(R"(, "stdout": {})", json_string(outcome.output));
    }
    line += " }";
    write_event(out_, line);
  }

  void run_finished(std::span<const CheckOutcome> outcomes, std::size_t filtered_out,
                    std::chrono::duration<double> elapsed) override {
    const auto count = [&](CheckStatus status) {
      return std::ranges::count(outcomes, status, &CheckOutcome::status);
    };
    const auto failed = count(CheckStatus::Failed);
    // Unlike the time of a single check, this exec_time is written whatever report_time says. The
    // cast turns floating-point seconds into whole nanoseconds, dropping any smaller fraction: 1.5
    // s becomes 1500000000 ns.
    write_event(
        out_,
        fmt::format(
            R"({{ "type": "suite", "event": "{}", "passed": {}, "failed": {}, "ignored": {}, )"
            R"("measured": 0, "filtered_out": {}, "exec_time": {} }})",
            failed == 0 ? "ok" : "failed", count(CheckStatus::Passed), failed,
            count(CheckStatus::Ignored), filtered_out,
            seconds_text(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed))));
  }

 private:
  std::ostream& out_;
  ReportSettings settings_;
};

}  // namespace

std::unique_ptr<ReportWriter> make_json_report(std::ostream& out, const ReportSettings& settings) {
  return std::make_unique<JsonReport>(out, settings);
}

void write_json_check_list(std::ostream& out, std::span<const SelectedCheck> checks) {
  // This text is not a format string, so its braces are single; in the fmt calls, doubled braces
  // stand for literal ones.
  write_event(out, R"({ "type": "suite", "event": "discovery" })");
  for (const SelectedCheck& selected : checks) {
    const CheckDescriptor& check = *selected.check;
    write_event(
        out, fmt::format(
                 R"({{ "type": "test", "event": "discovered", "name": {}, "ignore": {}, )"
                 R"("ignore_message": "", "source_path": {}, "start_line": {}, "start_col": {}, )"
                 R"("end_line": {}, "end_col": {} }})",
                 json_string(check.full_name), !selected.runs, json_string(check.source_file),
                 check.start_line, check.start_column, check.end_line, check.end_column));
  }
  // Counts the checks that would not run. They stay part of both totals: five checks with two of
  // them ignored give "tests": 5, "total": 5, "ignored": 2.
  const auto ignored = std::ranges::count(checks, false, &SelectedCheck::runs);
  write_event(
      out, fmt::format(R"({{ "type": "suite", "event": "completed", "tests": {}, "benchmarks": 0, )"
                       R"("total": {}, "ignored": {} }})",
                       checks.size(), checks.size(), ignored));
}

}  // namespace check_runner
