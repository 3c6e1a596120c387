#include "report_formats.hpp"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include <text_escaping/text_escaping.hpp>

#include "seconds_text.hpp"

namespace check_runner {
namespace {

// `text` read as UTF-8 with every character that XML 1.0 forbids (invalid
// sequences, control characters other than tab, line feed and carriage
// return, U+FFFE and U+FFFF) replaced by U+FFFD, so that any output gives a
// well-formed document.
std::string xml_characters(std::string_view text) {
  constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";
  const std::string readable = text_escaping::utf8_lossy(text);
  std::string characters;
  for (std::size_t position = 0; position < readable.size(); ++position) {
    const std::string_view rest = std::string_view(readable).substr(position);
    const auto byte = static_cast<unsigned char>(rest.front());
    if (rest.starts_with("\xEF\xBF\xBE") || rest.starts_with("\xEF\xBF\xBF")) {
      characters += REPLACEMENT_CHARACTER;
      position += 2;
    } else if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
      characters += REPLACEMENT_CHARACTER;
    } else {
      characters += rest.front();
    }
  }
  return characters;
}

// `text` as the value of a double-quoted XML attribute.
std::string xml_attribute(std::string_view text) {
  std::string value;
  for (const char character : xml_characters(text)) {
    switch (character) {
      case '&': value += "&amp;"; break;
      case '<': value += "&lt;"; break;
      case '>': value += "&gt;"; break;
      case '"': value += "&quot;"; break;
      default: value += character;
    }
  }
  return value;
}

// `text` in CDATA sections; a "]]>" inside is split across two sections.
std::string cdata(std::string_view text) {
  std::string sections = "<![CDATA[";
  std::string_view rest = text;
  for (std::size_t end = rest.find("]]>"); end != std::string_view::npos; end = rest.find("]]>")) {
    sections += rest.substr(0, end);
    sections += "]]]]><![CDATA[>";
    rest.remove_prefix(end + 3);
  }
  sections += rest;
  sections += "]]>";
  return sections;
}

// A failed check's output: one CDATA section per line, joined by "&#xA;"; an
// empty line between two others has no section of its own.
std::string output_lines(std::string_view output) {
  const std::string text = xml_characters(output);
  std::string joined;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    const std::string_view line = std::string_view(text).substr(start, end - start);
    if (!line.empty() || start == 0 || end == std::string::npos) {
      joined += cdata(line);
    }
    if (end == std::string::npos) {
      return joined;
    }
    joined += "&#xA;";
    start = end + 1;
  }
}

// One XML document on one line, written when the run ends; ignored checks are
// left out of it and counted as skipped.
class JunitReport final : public ReportWriter {
 public:
  JunitReport(std::ostream& out, const ReportSettings& settings) : out_(out), settings_(settings) {}

  void run_started(std::size_t /*check_count*/,
                   std::optional<std::uint64_t> /*shuffle_seed*/) override {}

  void check_started(std::string_view /*full_name*/) override {}

  void check_finished(const CheckOutcome& /*outcome*/) override {}

  void run_finished(std::span<const CheckOutcome> outcomes, std::size_t /*filtered_out*/,
                    std::chrono::duration<double> /*elapsed*/) override {
    const auto count = [&](CheckStatus status) {
      return std::ranges::count(outcomes, status, &CheckOutcome::status);
    };
    std::string document = fmt::format(
        R"(<?xml version="1.0" encoding="UTF-8"?><testsuites><testsuite name="test" package="test" id="0" )"
        R"(errors="0" failures="{}" tests="{}" skipped="{}" >)",
        count(CheckStatus::Failed), outcomes.size(), count(CheckStatus::Ignored));
    for (const CheckOutcome& outcome : outcomes) {
      if (outcome.status == CheckStatus::Ignored) {
        continue;
      }
      // Times are measured for the report only with --report-time.
      const std::string time = settings_.report_time ? seconds_text(outcome.duration) : "0";
      document += fmt::format(R"(<testcase classname="unknown" name="{}" time="{}")",
                              xml_attribute(outcome.check->full_name), time);
      if (outcome.status == CheckStatus::Failed) {
        document += R"(><failure type="assert"/>)";
        if (!outcome.output.empty()) {
          document += fmt::format("<system-out>{}</system-out>", output_lines(outcome.output));
        }
        document += "</testcase>";
      } else if (settings_.show_output && !outcome.output.empty()) {
        document +=
            fmt::format("><system-out>{}</system-out></testcase>", output_lines(outcome.output));
      } else {
        document += "/>";
      }
    }
    document += "<system-out/><system-err/></testsuite></testsuites>\n";
    out_.write(document.data(), static_cast<std::streamsize>(document.size()));
    out_.flush();
  }

 private:
  std::ostream& out_;
  ReportSettings settings_;
};

}  // namespace

std::unique_ptr<ReportWriter> make_junit_report(std::ostream& out, const ReportSettings& settings) {
  return std::make_unique<JunitReport>(out, settings);
}

}  // namespace check_runner
