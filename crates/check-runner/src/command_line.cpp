/*
 * Turns command-line arguments into RunOptions and produces the usage text, both driven by the one
 * table KNOWN_OPTIONS. parse_command_line walks the arguments, looks each option up by long name
 * or letter, finds its value and hands both to apply_option, which records them in a ParseState.
 * Settings that depend on several inputs, namely the quiet format and the thread count from the
 * environment, are settled after the last argument. The first problem found ends parsing with a
 * message for the user.
 */
#include <check_runner/command_line.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace check_runner {
namespace {

// The values of --format, in the order of ReportFormat.
constexpr std::string_view FORMAT_NAMES[] = {"pretty", "terse", "json", "junit"};
// The values of --color, in the order of ColorChoice.
constexpr std::string_view COLOR_NAMES[] = {"auto", "always", "never"};
// The one value of -Z.
constexpr std::string_view UNSTABLE_OPTIONS[] = {"unstable-options"};

using KnownOption = RunnerOption;

// The order here is the order in the usage text. The lookups return pointers into this array, and
// apply_option uses those addresses to recognise repeats. An entry added here also needs its own
// branch in apply_option, because whatever no branch names is treated as help.
constexpr KnownOption KNOWN_OPTIONS[] = {
    {.long_name = "include-ignored", .help = "Run ignored and not ignored checks"},
    {.long_name = "ignored", .help = "Run only ignored checks"},
    {.long_name = "exact", .help = "Filters and --skip texts must equal the full check name"},
    {.long_name = "skip",
     .takes_value = true,
     .repeatable = true,
     .value_name = "FILTER",
     .help = "Skip checks whose names contain FILTER (repeatable)"},
    {.long_name = "test-threads",
     .takes_value = true,
     .value_name = "N",
     .help = "Number of checks run at once (default: one per processor)"},
    {.long_name = "nocapture", .help = "Print what checks write at once instead of collecting it"},
    {.long_name = "show-output", .help = "Also show the collected output of passing checks"},
    {.long_name = "list", .help = "List the selected checks without running them"},
    {.long_name = "quiet",
     .short_name = 'q',
     .help = "Show one character per check instead of one line (--format terse)"},
    {.long_name = "format",
     .takes_value = true,
     .choices = FORMAT_NAMES,
     .help = "Report as lines (the default), characters, JSON events or a JUnit document"},
    {.long_name = "color",
     .takes_value = true,
     .choices = COLOR_NAMES,
     .help = "Colour ok, FAILED and ignored: auto (on a terminal, when collecting output), always "
             "or never"},
    {.long_name = "report-time", .help = "Show the time each check took"},
    {.long_name = "shuffle",
     .help = "Run the checks in an order drawn from a seed taken from the clock"},
    {.long_name = "shuffle-seed",
     .takes_value = true,
     .value_name = "SEED",
     .help = "Run the checks in an order drawn from SEED"},
    {.short_name = 'Z',
     .takes_value = true,
     .choices = UNSTABLE_OPTIONS,
     .help = "Accepted for compatibility; every option works without it"},
    {.long_name = "help", .short_name = 'h', .help = "Show this text"},
};

// Only text for the usage output; the variables themselves are read by the runner's main code.
constexpr EnvironmentSetting RUNNER_ENVIRONMENT[] = {
    {THREADS_VARIABLE, "Number of checks run at once when --test-threads is not given"},
    {"NO_COLOR", "When set and not empty, --color auto does not colour"},
};

// The place of `value` among the choices of `known`, if it is one.
std::optional<std::size_t> choice_index(const KnownOption& known, std::string_view value) {
  // The index is later cast to an enum, so a choices array and its enum must keep the same order:
  // "json" is at index 2 and becomes the ReportFormat with value 2.
  const auto found = std::ranges::find(known.choices, value);
  if (found == known.choices.end()) return std::nullopt;
  return static_cast<std::size_t>(found - known.choices.begin());
}

// The name an option goes by in error messages: its long name, else its letter.
std::string option_name(const KnownOption& known) {
  return known.long_name.empty() ? std::string(1, known.short_name) : std::string(known.long_name);
}

const KnownOption* find_long(std::string_view name) {
  for (const KnownOption& known : KNOWN_OPTIONS) {
    // The check for an empty name matters for -Z, which has no long name: without it, "--=x" would
    // look up an empty name and match that entry.
    if (!known.long_name.empty() && known.long_name == name) {
      return &known;
    }
  }
  return nullptr;
}

const KnownOption* find_short(char name) {
  for (const KnownOption& known : KNOWN_OPTIONS) {
    // Entries without a letter hold '\0', which must not match a null character in an argument.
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
  // One plus sign is dropped, so "+5" gives 5. A lone "+" is reported as an invalid digit, not as
  // an empty string, and "++5" fails the digit check below.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.empty()) {
      return std::unexpected("invalid digit found in string");
    }
  }
  if (text.empty()) {
    return std::unexpected("cannot parse integer from empty string");
  }
  // std::from_chars stops quietly at the first non-digit and would read "12ab" as 12, so all
  // characters are checked first. After this, overflow is the only way it can fail.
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
  // Zero and unreadable text both come back as nullopt; a caller that wants to tell them apart has
  // to test for zero itself.
  const auto count = parse_unsigned<std::size_t>(text);
  if (!count.has_value() || *count == 0) {
    return std::nullopt;
  }
  return *count;
}

// The parser's progress: the options so far and which were given.
struct ParseState {
  RunOptions options;
  // Points into KNOWN_OPTIONS, one pointer per option applied, in the order given.
  std::vector<const KnownOption*> given;
  // Kept apart from options.format until all arguments are read, so that --quiet and --format may
  // come in either order.
  bool quiet = false;
  bool format_given = false;
};

// Applies one recognised option, with its value when it takes one.
std::expected<void, std::string> apply_option(ParseState& state, const KnownOption& known,
                                              std::string_view value) {
  // Comparing addresses treats both spellings of an option as one: "-q --quiet" fails with "Option
  // 'quiet' given more than once". Only --skip is repeatable.
  if (!known.repeatable && std::ranges::find(state.given, &known) != state.given.end()) {
    return std::unexpected(fmt::format("Option '{}' given more than once", option_name(known)));
  }
  state.given.push_back(&known);
  RunOptions& options = state.options;
  const std::string_view name = known.long_name;
  if (name == "test-threads") {
    // Zero gets its own message, so it is tested before parse_thread_count, which rejects it like
    // any other bad value. An expected that holds an error never equals 0, so "abc" passes this
    // test and fails the next one.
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
    // A repeat of the same flag was already refused above, so a value other than Skip means the
    // opposite flag came earlier.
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
    const auto format = choice_index(known, value);
    if (!format) {
      return std::unexpected(fmt::format(
          "argument for --format must be pretty, terse, json or junit (was {})", value));
    }
    // Relies on FORMAT_NAMES following the order of ReportFormat; the cast for --color depends on
    // COLOR_NAMES in the same way.
    options.format = static_cast<ReportFormat>(*format);
    state.format_given = true;
  } else if (name == "color") {
    const auto color = choice_index(known, value);
    if (!color) {
      return std::unexpected(
          fmt::format("argument for --color must be auto, always, or never (was {})", value));
    }
    options.color = static_cast<ColorChoice>(*color);
  } else if (name == "report-time") {
    options.report_time = true;
  } else if (name == "shuffle") {
    options.shuffle = true;
  } else if (name == "shuffle-seed") {
    // Unlike a thread count, a seed may be 0, and the message passes on the reason why the number
    // could not be read.
    const auto seed = parse_unsigned<std::uint64_t>(value);
    if (!seed.has_value()) {
      return std::unexpected(
          fmt::format("argument for --shuffle-seed must be a number (error: {})", seed.error()));
    }
    options.shuffle_seed = *seed;
  } else if (known.short_name == 'Z') {
    // The value is checked but stored nowhere. This branch tests the letter because the entry's
    // long name is empty.
    if (!choice_index(known, value)) {
      return std::unexpected(std::string("Unrecognized option to `Z`"));
    }
  } else {
    // Help is the one table entry that no branch above names.
    options.help = true;
  }
  return {};
}

}  // namespace

// Expects the arguments without the program name. The environment value is the raw text of the
// thread variable, or nullopt when it is unset; a variable set to an empty text is therefore an
// error once it is consulted.
std::expected<RunOptions, std::string> parse_command_line(
    std::span<const std::string_view> arguments,
    std::optional<std::string_view> threads_from_environment) {
  ParseState state;
  bool options_ended = false;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string_view argument = arguments[index];
    // An empty argument and a lone "-" are filters too, and after "--" so is everything else,
    // including a second "--".
    if (options_ended || argument.size() < 2 || argument[0] != '-') {
      state.options.filters.emplace_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    if (argument[1] != '-') {
      // One or more one-letter flags (-q, -h, -qh), the last of which may take
      // the rest of the argument or the next one as its value (-Zunstable-options).
      for (std::size_t position = 1; position < argument.size(); ++position) {
        // With "-qZ unstable-options", q is applied first, then Z finds no text left in its own
        // argument and takes the next one.
        const KnownOption* known = find_short(argument[position]);
        if (known == nullptr) {
          return std::unexpected(fmt::format("Unrecognized option: '{}'", argument[position]));
        }
        std::string_view value;
        if (known->takes_value) {
          if (position + 1 < argument.size()) {
            value = argument.substr(position + 1);
          } else if (index + 1 < arguments.size()) {
            // The next argument is taken whatever it looks like, so a value may begin with a dash.
            // Advancing index keeps the outer loop from reading it again as an option or filter.
            value = arguments[++index];
          } else {
            return std::unexpected(
                fmt::format("Argument to option '{}' missing", option_name(*known)));
          }
          // The rest of the argument was the value, so moving to the end stops the loop from
          // reading its characters as flags.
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
    // Without "=" the position is npos and the name is the whole body. Only the first "="
    // separates: "--skip=a=b" has the name "skip" and the value "a=b".
    const std::string_view name = body.substr(0, equals);
    const KnownOption* known = find_long(name);
    if (known == nullptr) {
      return std::unexpected(fmt::format("Unrecognized option: '{}'", name));
    }
    std::string_view value;
    // "--skip=" supplies an empty value and does not reach for the next argument, unlike "--skip"
    // alone.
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
  // An explicit --format wins over --quiet: "-q --format json" reports JSON.
  if (state.quiet && !state.format_given) {
    options.format = ReportFormat::Terse;
  }
  // The environment is consulted only when checks will run and --test-threads was not given, so a
  // malformed variable cannot spoil --help, --list or an explicit count.
  const bool runs_checks = !options.help && !options.list;
  if (runs_checks && !options.thread_count.has_value() && threads_from_environment.has_value()) {
    options.thread_count = parse_thread_count(*threads_from_environment);
    if (!options.thread_count.has_value()) {
      return std::unexpected(fmt::format("{} is '{}', should be a number > 0", THREADS_VARIABLE,
                                         *threads_from_environment));
    }
  }
  return options;
}

// The span refers to a constant with static storage, so callers may keep it for the whole program.
std::span<const RunnerOption> runner_options() noexcept { return KNOWN_OPTIONS; }

std::span<const EnvironmentSetting> runner_environment() noexcept { return RUNNER_ENVIRONMENT; }

// Gives "pretty|terse|json|junit" for --format and "FILTER" for --skip; the result is empty for an
// option that takes no value.
std::string value_label(const RunnerOption& option) {
  if (!option.choices.empty()) return fmt::format("{}", fmt::join(option.choices, "|"));
  return std::string(option.value_name);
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
    // Two spaces stand in for a missing letter and two more for the ", " after it, so the long
    // names line up: "-q, --quiet" above "    --format".
    std::string names =
        known.short_name != '\0' ? fmt::format("-{}", known.short_name) : std::string("  ");
    if (!known.long_name.empty()) {
      names += fmt::format("{}--{}", known.short_name != '\0' ? ", " : "  ", known.long_name);
    }
    if (known.takes_value) {
      names += fmt::format(" {}", value_label(known));
    }
    // Names wider than the column of 24 get a line of their own, with the help on the next. "
    // --shuffle-seed SEED" has 23 characters and fits; --format with its choices has 36 and does
    // not.
    if (names.size() > 24) {
      text += fmt::format("    {}\n    {:<24} {}\n", names, "", known.help);
    } else {
      text += fmt::format("    {:<24} {}\n", names, known.help);
    }
  }
  text += "\nEnvironment:\n";
  for (const EnvironmentSetting& setting : RUNNER_ENVIRONMENT) {
    text += fmt::format("    {:<24} {}\n", setting.name, setting.meaning);
  }
  // The program's own settings follow the runner's under the same heading and in the same columns.
  for (const EnvironmentSetting& setting : program_settings) {
    text += fmt::format("    {:<24} {}\n", setting.name, setting.meaning);
  }
  return text;
}

}  // namespace check_runner
