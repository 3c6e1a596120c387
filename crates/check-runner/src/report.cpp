#include <check_runner/report.hpp>

#include <algorithm>
#include <vector>

#include <fmt/format.h>

namespace check_runner {
namespace {

// The quiet report ends a line of result characters after this many.
constexpr std::size_t QUIET_LINE_LENGTH = 88;

std::string_view checks_noun(std::size_t count) { return count == 1 ? "test" : "tests"; }

void write(std::ostream& out, std::string_view text) {
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Writes the section for the checks of one status: the heading, the collected
// output of those that wrote any, the heading again and their names, sorted.
void write_section(std::ostream& out, std::string_view heading, std::span<const CheckOutcome> outcomes,
                   CheckStatus status) {
  std::vector<std::string_view> names;
  std::string outputs;
  for (const CheckOutcome& outcome : outcomes) {
    if (outcome.status != status) {
      continue;
    }
    names.push_back(outcome.check->full_name);
    if (!outcome.output.empty()) {
      outputs += fmt::format("---- {} stdout ----\n{}\n", outcome.check->full_name, outcome.output);
    }
  }
  write(out, fmt::format("\n{}:\n", heading));
  if (!outputs.empty()) {
    write(out, "\n");
    write(out, outputs);
  }
  write(out, fmt::format("\n{}:\n", heading));
  std::ranges::sort(names);
  for (const std::string_view name : names) {
    write(out, fmt::format("    {}\n", name));
  }
}

// The header, sections and summary, shared by both report forms.
class ReportFrame : public ReportWriter {
 public:
  ReportFrame(std::ostream& out, bool show_output) : out_(out), show_output_(show_output) {}

  void run_started(std::size_t check_count) override {
    check_count_ = check_count;
    write(out_, fmt::format("\nrunning {} {}\n", check_count, checks_noun(check_count)));
    out_.flush();
  }

  void run_finished(std::span<const CheckOutcome> outcomes, std::size_t filtered_out,
                    std::chrono::duration<double> elapsed) override {
    const auto count = [&](CheckStatus status) {
      return std::ranges::count(outcomes, status, &CheckOutcome::status);
    };
    const auto failed = count(CheckStatus::Failed);
    if (show_output_) {
      write_section(out_, "successes", outcomes, CheckStatus::Passed);
    }
    if (failed != 0) {
      write_section(out_, "failures", outcomes, CheckStatus::Failed);
    }
    write(out_, fmt::format("\ntest result: {}. {} passed; {} failed; {} ignored; 0 measured; {} filtered out; "
                            "finished in {:.2f}s\n\n",
                            failed == 0 ? "ok" : "FAILED", count(CheckStatus::Passed), failed,
                            count(CheckStatus::Ignored), filtered_out, elapsed.count()));
    out_.flush();
  }

 protected:
  std::ostream& out_;
  std::size_t check_count_ = 0;

 private:
  bool show_output_;
};

// One line per check: "test NAME ... ok".
class PrettyReport final : public ReportFrame {
 public:
  using ReportFrame::ReportFrame;

  void check_started(std::string_view full_name) override {
    write(out_, fmt::format("test {} ... ", full_name));
    out_.flush();
    line_started_ = true;
  }

  void check_finished(const CheckOutcome& outcome) override {
    if (!line_started_) {
      write(out_, fmt::format("test {} ... ", outcome.check->full_name));
    }
    line_started_ = false;
    switch (outcome.status) {
      case CheckStatus::Passed: write(out_, "ok\n"); break;
      case CheckStatus::Failed: write(out_, "FAILED\n"); break;
      case CheckStatus::Ignored: write(out_, "ignored\n"); break;
    }
    out_.flush();
  }

 private:
  bool line_started_ = false;
};

// One character per check, "." "F" or "i", with the progress after each full line.
class QuietReport final : public ReportFrame {
 public:
  using ReportFrame::ReportFrame;

  void check_started(std::string_view /*full_name*/) override {}

  void check_finished(const CheckOutcome& outcome) override {
    switch (outcome.status) {
      case CheckStatus::Passed: write(out_, "."); break;
      case CheckStatus::Failed: write(out_, "F"); break;
      case CheckStatus::Ignored: write(out_, "i"); break;
    }
    ++finished_;
    if (finished_ % QUIET_LINE_LENGTH == 0) {
      write(out_, fmt::format(" {}/{}\n", finished_, check_count_));
    }
    out_.flush();
  }

 private:
  std::size_t finished_ = 0;
};

}  // namespace

std::unique_ptr<ReportWriter> make_report_writer(std::ostream& out, bool quiet, bool show_output) {
  if (quiet) {
    return std::make_unique<QuietReport>(out, show_output);
  }
  return std::make_unique<PrettyReport>(out, show_output);
}

void write_check_list(std::ostream& out, std::span<const SelectedCheck> checks, bool quiet) {
  for (const SelectedCheck& selected : checks) {
    write(out, fmt::format("{}: test\n", selected.check->full_name));
  }
  if (!quiet) {
    if (!checks.empty()) {
      write(out, "\n");
    }
    write(out, fmt::format("{} {}, 0 benchmarks\n", checks.size(), checks_noun(checks.size())));
  }
  out.flush();
}

}  // namespace check_runner
