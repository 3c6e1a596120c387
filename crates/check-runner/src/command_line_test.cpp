#include <check_runner/command_line.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace check_runner {
namespace {

std::expected<RunOptions, std::string> parse(std::vector<std::string_view> arguments,
                                             std::optional<std::string_view> environment = std::nullopt) {
  return parse_command_line(arguments, environment);
}

TEST(CommandLine, NoArgumentsSelectEverythingWithDefaults) {
  const auto options = parse({});
  ASSERT_TRUE(options.has_value()) << options.error();
  EXPECT_TRUE(options->filters.empty());
  EXPECT_TRUE(options->skips.empty());
  EXPECT_FALSE(options->exact);
  EXPECT_EQ(options->ignored, IgnoredChecks::Skip);
  EXPECT_EQ(options->thread_count, std::nullopt);
  EXPECT_TRUE(options->capture);
  EXPECT_FALSE(options->show_output);
  EXPECT_FALSE(options->list);
  EXPECT_FALSE(options->quiet);
  EXPECT_FALSE(options->help);
}

TEST(CommandLine, EveryOptionAndFilterIsRecorded) {
  const auto options = parse({"lookup", "--exact", "--skip", "classify", "--skip=sorted", "--test-threads", "3",
                              "--nocapture", "--show-output", "--list", "-q", "--include-ignored", "common", "-h"});
  ASSERT_TRUE(options.has_value()) << options.error();
  EXPECT_EQ(options->filters, (std::vector<std::string>{"lookup", "common"}));
  EXPECT_EQ(options->skips, (std::vector<std::string>{"classify", "sorted"}));
  EXPECT_TRUE(options->exact);
  EXPECT_EQ(options->thread_count, 3U);
  EXPECT_FALSE(options->capture);
  EXPECT_TRUE(options->show_output);
  EXPECT_TRUE(options->list);
  EXPECT_TRUE(options->quiet);
  EXPECT_EQ(options->ignored, IgnoredChecks::Include);
  EXPECT_TRUE(options->help);
}

TEST(CommandLine, LongFormsAndGroupedLettersMeanTheSame) {
  const auto long_forms = parse({"--quiet", "--help", "--ignored", "--test-threads=12"});
  const auto short_forms = parse({"-qh", "--ignored", "--test-threads", "12"});
  ASSERT_TRUE(long_forms.has_value() && short_forms.has_value());
  for (const RunOptions& options : {*long_forms, *short_forms}) {
    EXPECT_TRUE(options.quiet);
    EXPECT_TRUE(options.help);
    EXPECT_EQ(options.ignored, IgnoredChecks::Only);
    EXPECT_EQ(options.thread_count, 12U);
  }
}

TEST(CommandLine, EverythingAfterDoubleDashAndALoneDashAreFilters) {
  const auto options = parse({"-", "--", "--exact", "-q"});
  ASSERT_TRUE(options.has_value()) << options.error();
  EXPECT_EQ(options->filters, (std::vector<std::string>{"-", "--exact", "-q"}));
  EXPECT_FALSE(options->exact);
  EXPECT_FALSE(options->quiet);
}

TEST(CommandLine, ThreadCountComesFromTheEnvironmentUnlessGivenOnTheCommandLine) {
  EXPECT_EQ(parse({}, "6")->thread_count, 6U);
  EXPECT_EQ(parse({"--test-threads=2"}, "6")->thread_count, 2U);
  // The option wins, so a bad environment value is never consulted.
  EXPECT_EQ(parse({"--test-threads=2"}, "zero")->thread_count, 2U);
}

struct RejectedCommandLine {
  std::vector<std::string_view> arguments;
  std::optional<std::string_view> environment;
  std::string_view message;
};

class CommandLineErrors : public testing::TestWithParam<RejectedCommandLine> {};

TEST_P(CommandLineErrors, NameWhatIsWrong) {
  const auto options = parse(GetParam().arguments, GetParam().environment);
  ASSERT_FALSE(options.has_value());
  EXPECT_EQ(options.error(), GetParam().message);
}

constexpr std::string_view BAD_THREAD_COUNT = "argument for --test-threads must be a number > 0";

INSTANTIATE_TEST_SUITE_P(
    CommandLine, CommandLineErrors,
    testing::Values(
        RejectedCommandLine{{"--bogus"}, std::nullopt, "Unrecognized option: 'bogus'"},
        RejectedCommandLine{{"--bogus=1"}, std::nullopt, "Unrecognized option: 'bogus'"},
        RejectedCommandLine{{"-x"}, std::nullopt, "Unrecognized option: 'x'"},
        RejectedCommandLine{{"-qz"}, std::nullopt, "Unrecognized option: 'z'"},
        RejectedCommandLine{{"--Exact"}, std::nullopt, "Unrecognized option: 'Exact'"},
        RejectedCommandLine{{"--skip"}, std::nullopt, "Argument to option 'skip' missing"},
        RejectedCommandLine{{"--test-threads"}, std::nullopt, "Argument to option 'test-threads' missing"},
        RejectedCommandLine{{"--exact=yes"}, std::nullopt, "Option 'exact' does not take an argument"},
        RejectedCommandLine{{"--test-threads=0"}, std::nullopt, BAD_THREAD_COUNT},
        RejectedCommandLine{{"--test-threads", "0"}, std::nullopt, BAD_THREAD_COUNT},
        RejectedCommandLine{{"--test-threads="}, std::nullopt, BAD_THREAD_COUNT},
        RejectedCommandLine{{"--test-threads=-1"}, std::nullopt, BAD_THREAD_COUNT},
        RejectedCommandLine{{"--test-threads=+2"}, std::nullopt, BAD_THREAD_COUNT},
        RejectedCommandLine{{"--test-threads=2x"}, std::nullopt, BAD_THREAD_COUNT},
        RejectedCommandLine{{"--test-threads= 2"}, std::nullopt, BAD_THREAD_COUNT},
        RejectedCommandLine{{"--test-threads=99999999999999999999999"}, std::nullopt, BAD_THREAD_COUNT},
        RejectedCommandLine{{"--test-threads=2", "--test-threads=3"}, std::nullopt,
                            "Option 'test-threads' given more than once"},
        RejectedCommandLine{{"--ignored", "--include-ignored"}, std::nullopt,
                            "the options --include-ignored and --ignored are mutually exclusive"},
        RejectedCommandLine{{}, "0", "CHECK_RUNNER_THREADS is '0', should be a number > 0"},
        RejectedCommandLine{{}, "", "CHECK_RUNNER_THREADS is '', should be a number > 0"},
        RejectedCommandLine{{"lookup"}, "four", "CHECK_RUNNER_THREADS is 'four', should be a number > 0"}));

TEST(CommandLine, UsageTextNamesTheProgramEveryOptionAndTheEnvironmentVariable) {
  const std::string usage = usage_text("audit");
  EXPECT_TRUE(usage.starts_with("Usage: audit [OPTIONS] [FILTERS...]\n")) << usage;
  for (const std::string_view option : {"--include-ignored", "--ignored", "--exact", "--skip FILTER",
                                        "--test-threads N", "--nocapture", "--show-output", "--list", "-q, --quiet",
                                        "-h, --help", "CHECK_RUNNER_THREADS"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
  EXPECT_TRUE(usage.ends_with("\n"));
}

}  // namespace
}  // namespace check_runner
