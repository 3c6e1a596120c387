#include "report_formats.hpp"

#include <fmt/format.h>

#include "console_report.hpp"

namespace check_runner {
namespace {

// The terse report ends a line of result characters after this many.
constexpr std::size_t TERSE_LINE_LENGTH = 88;

// One character per check, "." "F" or "i", with the progress after each full line.
class TerseReport final : public ConsoleReport {
 public:
  using ConsoleReport::ConsoleReport;

  void check_started(std::string_view /*full_name*/) override {}

  void check_finished(const CheckOutcome& outcome) override {
    switch (outcome.status) {
      case CheckStatus::Passed: write_colored(".", ResultColor::Green); break;
      case CheckStatus::Failed: write_colored("F", ResultColor::Red); break;
      case CheckStatus::Ignored: write_colored("i", ResultColor::Yellow); break;
    }
    ++finished_;
    if (finished_ % TERSE_LINE_LENGTH == 0) {
      write(fmt::format(" {}/{}\n", finished_, check_count()));
    }
    flush();
  }

 private:
  std::size_t finished_ = 0;
};

}  // namespace

std::unique_ptr<ReportWriter> make_terse_report(std::ostream& out, const ReportSettings& settings) {
  return std::make_unique<TerseReport>(out, settings);
}

}  // namespace check_runner
