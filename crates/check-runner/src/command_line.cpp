/*
 * Turns the runner's arguments into RunOptions, or into the message for the first mistake met, and
 * writes the help text. One table of options drives both: the parser splits each argument into
 * option and value, looks the option up there, and has one function apply it to the state gathered
 * so far. Settings that depend on each other, such as the quiet report and an explicit format, or
 * the thread count and the environment, are settled after the last argument, so their order does
 * not matter.
 */
#include <check_runner/command_line.hpp>

#include <algorithm>
#include <array>
#include <charconv>

#include <fmt/format.h>

namespace check_runner {
namespace {

// One option the runner accepts: its long name (or "" when it has only a
// letter), its one-letter name (or '\0'), whether it takes a value (--name
// VALUE, --name=VALUE, -L VALUE or -LVALUE) and whether it may be given again.
struct KnownOption {
  std::string_view long_name;
  char short_name;
  bool takes_value;
  // When false, a second use in either spelling is an error, as with "--quiet -q".
  bool repeatable;
  std::string_view value_name;
  std::string_view help;
};

// The help text lists the options in this order. Entries are told apart by address, so an option
// with two names needs one entry that holds both.
constexpr KnownOption KNOWN_OPTIONS[] = {
    {"include-ignored", '\0', false, false, "", "Run ignored and not ignored checks"},
    {"ignored", '\0', false, false, "", "Run only ignored checks"},
    {"exact", '\0', false, false, "", "Filters and --skip texts must equal the full check name"},
    {"skip", '\0', true, true, "FILTER", "Skip checks whose names contain FILTER (repeatable)"},
    {"test-threads", '\0', true, false, "N",
     "Number of checks run at once (default: one per processor)"},
    {"nocapture", '\0', false, false, "",
     "Print what checks write at once instead of collecting it"},
    {"show-output", '\0', false, false, "", "Also show the collected output of passing checks"},
    {"list", '\0', false, false, "", "List the selected checks without running them"},
    {"quiet", 'q', false, false, "",
     "Show one character per check instead of one line (--format terse)"},
    {"format", '\0', true, false, "pretty|terse|json|junit",
     "Report as lines (the default), characters, JSON events or a JUnit document"},
    {"color", '\0', true, false, "auto|always|never",
     "Colour ok, FAILED and ignored: auto (on a terminal, when collecting output), always or never"},
    {"report-time", '\0', false, false, "", "Show the time each check took"},
    {"shuffle", '\0', false, false, "",
     "Run the checks in an order drawn from a seed taken from the clock"},
    {"shuffle-seed", '\0', true, false, "SEED", "Run the checks in an order drawn from SEED"},
    {"", 'Z', true, false, "unstable-options",
     "Accepted for compatibility; every option works without it"},
    {"help", 'h', false, false, "", "Show this text"},
};

// The name an option goes by in error messages: its long name, else its letter.
std::string option_name(const KnownOption& known) {
  return known.long_name.empty() ? std::string(1, known.short_name) : std::string(known.long_name);
}

const KnownOption* find_long(std::string_view name) {
  for (const KnownOption& known : KNOWN_OPTIONS) {
    // An empty long name marks a letter-only option; without the first test, "--=x", whose name
    // part is empty, would find -Z.
    if (!known.long_name.empty() && known.long_name == name) {
      return &known;
    }
  }
  return nullptr;
}

const KnownOption* find_short(char name) {
  for (const KnownOption& known : KNOWN_OPTIONS) {
    // The first test keeps a NUL character in an argument from matching the entries that have no
    // letter.
    if (known.short_name != '\0' && known.short_name == name) {
      return &known;
    }
  }
  return nullptr;
}

// The unsigned decimal number `text` holds (a leading '+' allowed), or why it
// holds none, in the words of the runner's messages.
template <typename Unsigned>
std::expected<Unsigned, std::string_view> parse_unsigned(std::string_view text) {
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    // A lone "+" counts as a bad digit, not as empty text, so it is answered here before the
    // general test for emptiness.
    if (text.empty()) {
      return std::unexpected("invalid digit found in string");
    }
  }
  if (text.empty()) {
    return std::unexpected("cannot parse integer from empty string");
  }
  // std::from_chars stops at the first character it can't use, so "2x" would yield 2. Checking
  // each character first rejects it, along with "-1", " 2" and "++3", and leaves overflow as the
  // one way the conversion below can fail.
  if (!std::ranges::all_of(text,
                           [](char character) { return character >= '0' && character <= '9'; })) {
    return std::unexpected("invalid digit found in string");
  }
  Unsigned value = 0;
  if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc()) {
    return std::unexpected("number too large to fit in target type");
  }
  return value;
}

// A thread count as written by the user: a decimal number of at least 1.
std::optional<std::size_t> parse_thread_count(std::string_view text) {
  const auto count = parse_unsigned<std::size_t>(text);
  if (!count.has_value() || *count == 0) {
    return std::nullopt;
  }
  return *count;
}

// The parser's progress: the options so far and which were given.
struct ParseState {
  RunOptions options;
  // Points into KNOWN_OPTIONS; a repeatable option is entered once for each use.
  std::vector<const KnownOption*> given;
  // Kept out of options.format until every argument is read, since an explicit --format overrides
  // it.
  bool quiet = false;
  bool format_given = false;
};

// Applies one recognised option, with its value when it takes one.
std::expected<void, std::string> apply_option(ParseState& state, const KnownOption& known,
                                              std::string_view value) {
  if (!known.repeatable && std::ranges::find(state.given, &known) != state.given.end()) {
    return std::unexpected(fmt::format("Option '{}' given more than once", option_name(known)));
  }
  state.given.push_back(&known);
  RunOptions& options = state.options;
  // Empty for -Z, which therefore matches none of the name tests and is caught by its letter.
  const std::string_view name = known.long_name;
  if (name == "test-threads") {
    // Zero gets its own message, also when written "+0". A failed parse compares unequal to 0 and
    // goes on to the general message below.
    if (parse_unsigned<std::size_t>(value) == std::size_t{0}) {
      return std::unexpected(std::string("argument for --test-threads must not be 0"));
    }
    options.thread_count = parse_thread_count(value);
    if (!options.thread_count.has_value()) {
      return std::unexpected(std::string("argument for --test-threads must be a number > 0"));
    }
  } else if (name == "skip") {
    options.skips.emplace_back(value);
  } else if (name == "include-ignored" || name == "ignored") {
    const IgnoredChecks wanted = name == "ignored" ? IgnoredChecks::Only : IgnoredChecks::Include;
    // A repeat of the same option was refused above, so a mode other than Skip means that the
    // other of the two was given before.
    if (options.ignored != IgnoredChecks::Skip) {
      return std::unexpected(
          std::string("the options --include-ignored and --ignored are mutually exclusive"));
    }
    options.ignored = wanted;
  } else if (name == "exact") {
    options.exact = true;
  } else if (name == "nocapture") {
    options.capture = false;
  } else if (name == "show-output") {
    options.show_output = true;
  } else if (name == "list") {
    options.list = true;
  } else if (name == "quiet") {
    state.quiet = true;
  } else if (name == "format") {
    static constexpr std::array<std::pair<std::string_view, ReportFormat>, 4> FORMATS{{
        {"pretty", ReportFormat::Pretty},
        {"terse", ReportFormat::Terse},
        {"json", ReportFormat::Json},
        {"junit", ReportFormat::Junit},
    }};
    const auto found =
        std::ranges::find(FORMATS, value, &std::pair<std::string_view, ReportFormat>::first);
    if (found == FORMATS.end()) {
      return std::unexpected(fmt::format(
          "argument for --format must be pretty, terse, json or junit (was {})", value));
    }
    options.format = found->second;
    state.format_given = true;
  } else if (name == "color") {
    static constexpr std::array<std::pair<std::string_view, ColorChoice>, 3> CHOICES{{
        {"auto", ColorChoice::Auto},
        {"always", ColorChoice::Always},
        {"never", ColorChoice::Never},
    }};
    const auto found =
        std::ranges::find(CHOICES, value, &std::pair<std::string_view, ColorChoice>::first);
    if (found == CHOICES.end()) {
      return std::unexpected(
          fmt::format("argument for --color must be auto, always, or never (was {})", value));
    }
    options.color = found->second;
  } else if (name == "report-time") {
    options.report_time = true;
  } else if (name == "shuffle") {
    options.shuffle = true;
  } else if (name == "shuffle-seed") {
    const auto seed = parse_unsigned<std::uint64_t>(value);
    if (!seed.has_value()) {
      return std::unexpected(
          fmt::format("argument for --shuffle-seed must be a number (error: {})", seed.error()));
    }
    // Sets only the seed; options.shuffle is left as it was.
    options.shuffle_seed = *seed;
  } else if (known.short_name == 'Z') {
    if (value != "unstable-options") {
      return std::unexpected(std::string("Unrecognized option to `Z`"));
    }
  } else {
    // Reached by --help alone, the one table entry without a test of its own. A new option without
    // a branch above would end up here and turn on the help text.
    options.help = true;
  }
  return {};
}

}  // namespace

std::expected<RunOptions, std::string> parse_command_line(
    std::span<const std::string_view> arguments,
    std::optional<std::string_view> threads_from_environment) {
  ParseState state;
  bool options_ended = false;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string_view argument = arguments[index];
    // An empty argument or a lone "-" is too short to be an option and becomes a filter.
    if (options_ended || argument.size() < 2 || argument[0] != '-') {
      state.options.filters.emplace_back(argument);
      continue;
    }
    if (argument == "--") {
      // Only the first "--" is dropped; a later one is a filter like the rest.
      options_ended = true;
      continue;
    }
    if (argument[1] != '-') {
      // One or more one-letter flags (-q, -h, -qh), the last of which may take
      // the rest of the argument or the next one as its value (-Zunstable-options).
      for (std::size_t position = 1; position < argument.size(); ++position) {
        const KnownOption* known = find_short(argument[position]);
        if (known == nullptr) {
          return std::unexpected(fmt::format("Unrecognized option: '{}'", argument[position]));
        }
        std::string_view value;
        if (known->takes_value) {
          // The value is "foo" both for "-Zfoo" and for "-Z" followed by "foo".
          if (position + 1 < argument.size()) {
            value = argument.substr(position + 1);
          } else if (index + 1 < arguments.size()) {
            // Moves the outer loop past the value, which is taken whatever it looks like, even
            // "--".
            value = arguments[++index];
          } else {
            return std::unexpected(
                fmt::format("Argument to option '{}' missing", option_name(*known)));
          }
          // The value used up the rest of the argument, so no more letters are read from it.
          position = argument.size();
        }
        if (auto applied = apply_option(state, *known, value); !applied) {
          return std::unexpected(applied.error());
        }
      }
      continue;
    }
    const std::string_view body = argument.substr(2);
    const std::size_t equals = body.find('=');
    // Without an "=", equals is npos and substr() yields the whole body. The first "=" splits, so
    // "--skip=a=b" has the value "a=b".
    const std::string_view name = body.substr(0, equals);
    const KnownOption* known = find_long(name);
    if (known == nullptr) {
      return std::unexpected(fmt::format("Unrecognized option: '{}'", name));
    }
    std::string_view value;
    // A value after "=" counts even when empty: "--test-threads=" does not take the next argument,
    // and fails as a bad number.
    if (equals != std::string_view::npos) {
      if (!known->takes_value) {
        return std::unexpected(fmt::format("Option '{}' does not take an argument", name));
      }
      value = body.substr(equals + 1);
    } else if (known->takes_value) {
      if (index + 1 == arguments.size()) {
        return std::unexpected(fmt::format("Argument to option '{}' missing", name));
      }
      value = arguments[++index];
    }
    if (auto applied = apply_option(state, *known, value); !applied) {
      return std::unexpected(applied.error());
    }
  }
  RunOptions& options = state.options;
  if (state.quiet && !state.format_given) {
    options.format = ReportFormat::Terse;
  }
  // Neither the help text nor the list needs a thread count, so a bad environment value does not
  // get in their way.
  const bool runs_checks = !options.help && !options.list;
  if (runs_checks && !options.thread_count.has_value() && threads_from_environment.has_value()) {
    options.thread_count = parse_thread_count(*threads_from_environment);
    if (!options.thread_count.has_value()) {
      return std::unexpected(fmt::format("{} is '{}', should be a number > 0", THREADS_VARIABLE,
                                         *threads_from_environment));
    }
  }
  // thread_count may still be empty here: the parser fills in no default.
  return options;
}

std::string usage_text(std::string_view program,
                       std::span<const EnvironmentSetting> program_settings) {
  std::string text = fmt::format(
      "Usage: {} [OPTIONS] [FILTERS...]\n"
      "\n"
      "Runs the registered checks whose full names contain any FILTER (all checks\n"
      "when none is given) and reports on them. The exit status is 0 when no\n"
      "selected check failed and 101 otherwise.\n"
      "\n"
      "Options:\n",
      program);
  for (const KnownOption& known : KNOWN_OPTIONS) {
    // The two blanks stand where a letter would, and the two added below stand for ", ", so that
    // the long names line up in one column.
    std::string names =
        known.short_name != '\0' ? fmt::format("-{}", known.short_name) : std::string("  ");
    if (!known.long_name.empty()) {
      names += fmt::format("{}--{}", known.short_name != '\0' ? ", " : "  ", known.long_name);
    }
    if (known.takes_value) {
      names += fmt::format(" {}", known.value_name);
    }
    // Names of up to 24 characters share a line with their help: "--shuffle-seed SEED" takes 23
    // with its four blanks. "--color auto|always|never" takes 29, so its help goes on the next
    // line, indented to the same column.
    if (names.size() > 24) {
      text += fmt::format("    {}\n    {:<24} {}\n", names, "", known.help);
    } else {
      text += fmt::format("    {:<24} {}\n", names, known.help);
    }
  }
  text += fmt::format(
      "\n"
      "Environment:\n"
      "    {:<24} Number of checks run at once when --test-threads is not given\n"
      "    {:<24} When set and not empty, --color auto does not colour\n",
      THREADS_VARIABLE, "NO_COLOR");
  // These lines do not wrap, so a name longer than 24 characters pushes its meaning to the right.
  for (const EnvironmentSetting& setting : program_settings) {
    text += fmt::format("    {:<24} {}\n", setting.name, setting.meaning);
  }
  return text;
}

}  // namespace check_runner
