#include "report_formats.hpp"

#include <fmt/format.h>

#include "console_report.hpp"
#include "seconds_text.hpp"

namespace check_runner {
namespace {

// One line per check: "test NAME ... ok". When checks run one at a time the
// line starts as the check starts; otherwise it is written whole as it ends.
class PrettyReport final : public ConsoleReport {
 public:
  using ConsoleReport::ConsoleReport;

  void check_started(std::string_view full_name) override {
    if (settings().one_at_a_time) {
      write(fmt::format("test {} ... ", full_name));
      flush();
      line_started_ = true;
    }
  }

  void check_finished(const CheckOutcome& outcome) override {
    if (!line_started_) {
      write(fmt::format("test {} ... ", outcome.check->full_name));
    }
    line_started_ = false;
    switch (outcome.status) {
      case CheckStatus::Passed: write_colored("ok", ResultColor::Green); break;
      case CheckStatus::Failed: write_colored("FAILED", ResultColor::Red); break;
      case CheckStatus::Ignored: write_colored("ignored", ResultColor::Yellow); break;
    }
    if (settings().report_time && outcome.status != CheckStatus::Ignored) {
      write(fmt::format(" <{}>", seconds_with_milliseconds(outcome.duration)));
    }
    write("\n");
    flush();
  }

 private:
  bool line_started_ = false;
};

}  // namespace

std::unique_ptr<ReportWriter> make_pretty_report(std::ostream& out,
                                                 const ReportSettings& settings) {
  return std::make_unique<PrettyReport>(out, settings);
}

}  // namespace check_runner
