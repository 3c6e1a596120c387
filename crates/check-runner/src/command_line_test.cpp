/*
 * Checks parse_command_line() and usage_text() from the outside, by the options, messages and help
 * text they return. Accepted command lines are compared field by field; refused ones run through
 * one table that pairs arguments and an environment value with a message. The environment value is
 * passed in as a parameter, so the tests do not depend on the variables of the process that runs
 * them. Messages and the golden help text are compared whole, so a change of wording in the parser
 * or its option table has to be made here too.
 */
#include <check_runner/command_line.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace check_runner {
namespace {

// Leaving out environment stands for a variable that is not set, which differs from one set to
// empty text. The vector lets the tests write the arguments as a braced list; it lives until the
// call returns, and the filters and skips in the result are strings of their own.
std::expected<RunOptions, std::string> parse(
    std::vector<std::string_view> arguments,
    std::optional<std::string_view> environment = std::nullopt) {
  return parse_command_line(arguments, environment);
}

// Pins the defaults that hold when nothing is given. An empty thread_count is among them: the
// parser says that no count was chosen and does not fill one in.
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
  EXPECT_EQ(options->format, ReportFormat::Pretty);
  EXPECT_EQ(options->color, ColorChoice::Auto);
  EXPECT_FALSE(options->report_time);
  EXPECT_FALSE(options->shuffle);
  EXPECT_EQ(options->shuffle_seed, std::nullopt);
  EXPECT_FALSE(options->help);
}

// Filters stand before and between options here, so the two expected ones also show that the
// values of --skip and --test-threads are not taken for filters. A long option gets its value in
// both ways: as the next argument for "classify" and "3", and after "=" for "sorted".
TEST(CommandLine, EveryOptionAndFilterIsRecorded) {
  const auto options =
      parse({"lookup", "--exact", "--skip", "classify", "--skip=sorted", "--test-threads", "3",
             "--nocapture", "--show-output", "--list", "-q", "--include-ignored", "common", "-h"});
  ASSERT_TRUE(options.has_value()) << options.error();
  EXPECT_EQ(options->filters, (std::vector<std::string>{"lookup", "common"}));
  EXPECT_EQ(options->skips, (std::vector<std::string>{"classify", "sorted"}));
  EXPECT_TRUE(options->exact);
  EXPECT_EQ(options->thread_count, 3U);
  EXPECT_FALSE(options->capture);
  EXPECT_TRUE(options->show_output);
  EXPECT_TRUE(options->list);
  EXPECT_EQ(options->format, ReportFormat::Terse);
  EXPECT_EQ(options->ignored, IgnoredChecks::Include);
  EXPECT_TRUE(options->help);
}

// A group such as "-qh" is read letter by letter and must give the same options as the long names.
// The thread count is given once after "=" and once as the next argument for the same reason.
TEST(CommandLine, LongFormsAndGroupedLettersMeanTheSame) {
  const auto long_forms = parse({"--quiet", "--help", "--ignored", "--test-threads=12"});
  const auto short_forms = parse({"-qh", "--ignored", "--test-threads", "12"});
  ASSERT_TRUE(long_forms.has_value() && short_forms.has_value());
  for (const RunOptions& options : {*long_forms, *short_forms}) {
    EXPECT_EQ(options.format, ReportFormat::Terse);
    EXPECT_TRUE(options.help);
    EXPECT_EQ(options.ignored, IgnoredChecks::Only);
    EXPECT_EQ(options.thread_count, 12U);
  }
}

// The lone "-" is a filter because it is too short to name an option. The first "--" is dropped
// and ends option parsing, so "--exact" and "-q" come through as filter text and leave exact and
// the format at their defaults.
TEST(CommandLine, EverythingAfterDoubleDashAndALoneDashAreFilters) {
  const auto options = parse({"-", "--", "--exact", "-q"});
  ASSERT_TRUE(options.has_value()) << options.error();
  EXPECT_EQ(options->filters, (std::vector<std::string>{"-", "--exact", "-q"}));
  EXPECT_FALSE(options->exact);
  EXPECT_EQ(options->format, ReportFormat::Pretty);
}

// The option comes first, then the environment, then nothing. The environment value is read only
// when a count is still needed, so "zero" does no harm next to --test-threads, --help or --list;
// with none of these it would be refused.
TEST(CommandLine, ThreadCountComesFromTheEnvironmentUnlessGivenOnTheCommandLine) {
  EXPECT_EQ(parse({}, "6")->thread_count, 6U);
  EXPECT_EQ(parse({"--test-threads=2"}, "6")->thread_count, 2U);
  // The option wins, so a bad environment value is never consulted.
  EXPECT_EQ(parse({"--test-threads=2"}, "zero")->thread_count, 2U);
  // Neither --help nor --list needs a thread count, so they never consult it either.
  for (const std::vector<std::string_view>& arguments :
       {std::vector<std::string_view>{"--help"}, {"--list"}, {"-h"}}) {
    const auto options = parse(arguments, "zero");
    ASSERT_TRUE(options.has_value()) << options.error();
    EXPECT_EQ(options->thread_count, std::nullopt);
  }
}

// "+42" shows the optional sign of a number, and -Z is tried with its value both apart and
// attached. -Z leaves no trace in the options, so being accepted is all there is to see of it.
TEST(CommandLine, ReportOptions) {
  const auto options = parse({"--format", "json", "--color=never", "--report-time", "--shuffle",
                              "--shuffle-seed", "+42", "-Z", "unstable-options"});
  ASSERT_TRUE(options.has_value()) << options.error();
  EXPECT_EQ(options->format, ReportFormat::Json);
  EXPECT_EQ(options->color, ColorChoice::Never);
  EXPECT_TRUE(options->report_time);
  EXPECT_TRUE(options->shuffle);
  EXPECT_EQ(options->shuffle_seed, 42U);
  EXPECT_EQ(parse({"--format=junit", "-Zunstable-options"})->format, ReportFormat::Junit);
  EXPECT_EQ(parse({"--color", "always"})->color, ColorChoice::Always);
  // The largest 64-bit value, 2^64 - 1; the table of refused command lines has the next number up.
  EXPECT_EQ(parse({"--shuffle-seed=18446744073709551615"})->shuffle_seed, 18446744073709551615U);
  // -q stands for --format terse unless the format is given.
  EXPECT_EQ(parse({"-q", "--format", "pretty"})->format, ReportFormat::Pretty);
  // Here --format comes before -q and still wins, as the parser settles the format after the last
  // argument.
  EXPECT_EQ(parse({"--format", "json", "-q"})->format, ReportFormat::Json);
  EXPECT_EQ(parse({"--format", "terse"})->format, ReportFormat::Terse);
}

struct AcceptedThreadCount {
  std::string_view text;
  std::size_t count;
};

// Leading zeros do not make a number octal: "+0012" is 12, not 10. Option and environment go
// through the same number check, so each text is tried in both places.
TEST(CommandLine, ThreadCountsAreDecimalWithAnOptionalPlus) {
  for (const auto& [text, count] :
       {AcceptedThreadCount{"1", 1}, AcceptedThreadCount{"+3", 3}, AcceptedThreadCount{"007", 7},
        AcceptedThreadCount{"+0012", 12}}) {
    EXPECT_EQ(parse({"--test-threads", text})->thread_count, count) << text;
    EXPECT_EQ(parse({}, text)->thread_count, count) << text;
  }
}

// One refused command line. An environment of std::nullopt means that the variable is not set,
// while empty text means that it is set to nothing, which is refused too.
struct RejectedCommandLine {
  std::vector<std::string_view> arguments;
  std::optional<std::string_view> environment;
  // Compared as a whole, so it holds the complete message.
  std::string_view message;
};

class CommandLineErrors : public testing::TestWithParam<RejectedCommandLine> {};

// The test for failure is an ASSERT because error() may only be read when there is no value.
TEST_P(CommandLineErrors, NameWhatIsWrong) {
  const auto options = parse(GetParam().arguments, GetParam().environment);
  ASSERT_FALSE(options.has_value());
  EXPECT_EQ(options.error(), GetParam().message);
}

// Shared by the option values that fail as numbers: empty, signed with "-", holding a stray
// character or too large. A plain 0 has a message of its own.
constexpr std::string_view BAD_THREAD_COUNT = "argument for --test-threads must be a number > 0";

// The parser stops at the first mistake: "-qz" accepts q and then names z. "--bogus=1" names only
// the part before "=". A repeat is refused across spellings, as with "-h" and "--help", and even
// when both values agree. 18446744073709551616 is 2^64, one more than a seed can hold. A 0 from
// the environment gets the general message, unlike --test-threads=0. With no name generator given,
// googletest numbers the cases, so one put in the middle shifts the numbers after it.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, CommandLineErrors,
    testing::Values(
        RejectedCommandLine{{"--bogus"}, std::nullopt, "Unrecognized option: 'bogus'"},
        RejectedCommandLine{{"--bogus=1"}, std::nullopt, "Unrecognized option: 'bogus'"},
        RejectedCommandLine{{"-x"}, std::nullopt, "Unrecognized option: 'x'"},
        RejectedCommandLine{{"-qz"}, std::nullopt, "Unrecognized option: 'z'"},
        RejectedCommandLine{{"--Exact"}, std::nullopt, "Unrecognized option: 'Exact'"},
        RejectedCommandLine{{"--skip"}, std::nullopt, "Argument to option 'skip' missing"},
        RejectedCommandLine{
            {"--test-threads"}, std::nullopt, "Argument to option 'test-threads' missing"},
        RejectedCommandLine{
            {"--exact=yes"}, std::nullopt, "Option 'exact' does not take an argument"},
        RejectedCommandLine{
            {"--test-threads=0"}, std::nullopt, "argument for --test-threads must not be 0"},
        RejectedCommandLine{
            {"--test-threads", "0"}, std::nullopt, "argument for --test-threads must not be 0"},
        RejectedCommandLine{{"--test-threads="}, std::nullopt, BAD_THREAD_COUNT},
        RejectedCommandLine{{"--test-threads=-1"}, std::nullopt, BAD_THREAD_COUNT},
        RejectedCommandLine{{"--test-threads=+"}, std::nullopt, BAD_THREAD_COUNT},
        RejectedCommandLine{{"--test-threads=2x"}, std::nullopt, BAD_THREAD_COUNT},
        RejectedCommandLine{{"--test-threads= 2"}, std::nullopt, BAD_THREAD_COUNT},
        RejectedCommandLine{
            {"--test-threads=99999999999999999999999"}, std::nullopt, BAD_THREAD_COUNT},
        RejectedCommandLine{
            {"--test-threads=+0"}, std::nullopt, "argument for --test-threads must not be 0"},
        RejectedCommandLine{{"--test-threads=2", "--test-threads=3"},
                            std::nullopt,
                            "Option 'test-threads' given more than once"},
        RejectedCommandLine{
            {"--exact", "--exact"}, std::nullopt, "Option 'exact' given more than once"},
        RejectedCommandLine{{"-q", "-q"}, std::nullopt, "Option 'quiet' given more than once"},
        RejectedCommandLine{{"-qq"}, std::nullopt, "Option 'quiet' given more than once"},
        RejectedCommandLine{{"--quiet", "-q"}, std::nullopt, "Option 'quiet' given more than once"},
        RejectedCommandLine{
            {"--list", "--list"}, std::nullopt, "Option 'list' given more than once"},
        RejectedCommandLine{{"-h", "--help"}, std::nullopt, "Option 'help' given more than once"},
        RejectedCommandLine{
            {"--ignored", "--ignored"}, std::nullopt, "Option 'ignored' given more than once"},
        RejectedCommandLine{{"--nocapture", "--nocapture"},
                            std::nullopt,
                            "Option 'nocapture' given more than once"},
        RejectedCommandLine{{"--show-output", "--show-output"},
                            std::nullopt,
                            "Option 'show-output' given more than once"},
        RejectedCommandLine{{"--format=json", "--format", "json"},
                            std::nullopt,
                            "Option 'format' given more than once"},
        RejectedCommandLine{{"--color=never", "--color=never"},
                            std::nullopt,
                            "Option 'color' given more than once"},
        RejectedCommandLine{{"--report-time", "--report-time"},
                            std::nullopt,
                            "Option 'report-time' given more than once"},
        RejectedCommandLine{
            {"--shuffle", "--shuffle"}, std::nullopt, "Option 'shuffle' given more than once"},
        RejectedCommandLine{{"--shuffle-seed=1", "--shuffle-seed=1"},
                            std::nullopt,
                            "Option 'shuffle-seed' given more than once"},
        RejectedCommandLine{{"-Zunstable-options", "-Z", "unstable-options"},
                            std::nullopt,
                            "Option 'Z' given more than once"},
        RejectedCommandLine{{"-Z", "foo"}, std::nullopt, "Unrecognized option to `Z`"},
        RejectedCommandLine{{"-Zfoo"}, std::nullopt, "Unrecognized option to `Z`"},
        RejectedCommandLine{{"-Z"}, std::nullopt, "Argument to option 'Z' missing"},
        RejectedCommandLine{{"--format", "xml"},
                            std::nullopt,
                            "argument for --format must be pretty, terse, json or junit (was xml)"},
        RejectedCommandLine{
            {"--format=JSON"},
            std::nullopt,
            "argument for --format must be pretty, terse, json or junit (was JSON)"},
        RejectedCommandLine{{"--format"}, std::nullopt, "Argument to option 'format' missing"},
        RejectedCommandLine{{"--color", "sometimes"},
                            std::nullopt,
                            "argument for --color must be auto, always, or never (was sometimes)"},
        RejectedCommandLine{
            {"--report-time=yes"}, std::nullopt, "Option 'report-time' does not take an argument"},
        RejectedCommandLine{
            {"--shuffle-seed", "x"},
            std::nullopt,
            "argument for --shuffle-seed must be a number (error: invalid digit found in string)"},
        RejectedCommandLine{
            {"--shuffle-seed="},
            std::nullopt,
            "argument for --shuffle-seed must be a number (error: cannot parse integer from empty "
            "string)"},
        RejectedCommandLine{
            {"--shuffle-seed=-1"},
            std::nullopt,
            "argument for --shuffle-seed must be a number (error: invalid digit found in string)"},
        RejectedCommandLine{
            {"--shuffle-seed=18446744073709551616"},
            std::nullopt,
            "argument for --shuffle-seed must be a number (error: number too large to fit in target "
            "type)"},
        RejectedCommandLine{{"--ignored", "--include-ignored"},
                            std::nullopt,
                            "the options --include-ignored and --ignored are mutually exclusive"},
        RejectedCommandLine{{}, "0", "CHECK_RUNNER_THREADS is '0', should be a number > 0"},
        RejectedCommandLine{{}, "", "CHECK_RUNNER_THREADS is '', should be a number > 0"},
        RejectedCommandLine{
            {"lookup"}, "four", "CHECK_RUNNER_THREADS is 'four', should be a number > 0"}));

// A loose check that outlasts a rewording of the help: it looks for options with their value name
// or letter, not for what is said about them. Only the program name is passed, so no settings of
// the program's own are listed.
TEST(CommandLine, UsageTextNamesTheProgramEveryOptionAndTheEnvironmentVariable) {
  const std::string usage = usage_text("audit");
  EXPECT_TRUE(usage.starts_with("Usage: audit [OPTIONS] [FILTERS...]\n")) << usage;
  for (const std::string_view option :
       {"--include-ignored", "--ignored", "--exact", "--skip FILTER", "--test-threads N",
        "--nocapture", "--show-output", "--list", "-q, --quiet", "-h, --help",
        "CHECK_RUNNER_THREADS"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
  EXPECT_TRUE(usage.ends_with("\n"));
}

// Pins the whole help text, so an edit to the option table or the layout shows up here. The names
// of --format and --color with their values are wider than the column of 24 and put their help on
// a line of its own, while "--shuffle-seed SEED" just fits.
TEST(CommandLine, UsageTextGolden) {
  // A program's own settings come last, after the two of the runner, and line up in the same
  // column.
  const EnvironmentSetting program_settings[] = {
      {"PORTAL_ARCHIVE", "Path of the archive the checks read"}};
  EXPECT_EQ(
      usage_text("audit", program_settings),
      "Usage: audit [OPTIONS] [FILTERS...]\n"
      "\n"
      "Runs the registered checks whose full names contain any FILTER (all checks\n"
      "when none is given) and reports on them. The exit status is 0 when no\n"
      "selected check failed and 101 otherwise.\n"
      "\n"
      "Options:\n"
      "        --include-ignored    Run ignored and not ignored checks\n"
      "        --ignored            Run only ignored checks\n"
      "        --exact              Filters and --skip texts must equal the full check name\n"
      "        --skip FILTER        Skip checks whose names contain FILTER (repeatable)\n"
      "        --test-threads N     Number of checks run at once (default: one per processor)\n"
      "        --nocapture          Print what checks write at once instead of collecting it\n"
      "        --show-output        Also show the collected output of passing checks\n"
      "        --list               List the selected checks without running them\n"
      "    -q, --quiet              Show one character per check instead of one line (--format terse)\n"
      "        --format pretty|terse|json|junit\n"
      "                             Report as lines (the default), characters, JSON events or a JUnit document\n"
      "        --color auto|always|never\n"
      "                             Colour ok, FAILED and ignored: auto (on a terminal, when collecting output), "
      "always or never\n"
      "        --report-time        Show the time each check took\n"
      "        --shuffle            Run the checks in an order drawn from a seed taken from the clock\n"
      "        --shuffle-seed SEED  Run the checks in an order drawn from SEED\n"
      "    -Z unstable-options      Accepted for compatibility; every option works without it\n"
      "    -h, --help               Show this text\n"
      "\n"
      "Environment:\n"
      "    CHECK_RUNNER_THREADS     Number of checks run at once when --test-threads is not given\n"
      "    NO_COLOR                 When set and not empty, --color auto does not colour\n"
      "    PORTAL_ARCHIVE           Path of the archive the checks read\n");
}

}  // namespace
}  // namespace check_runner
