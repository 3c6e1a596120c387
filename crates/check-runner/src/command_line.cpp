#include <check_runner/command_line.hpp>

#include <array>
#include <charconv>

#include <fmt/format.h>

namespace check_runner {
namespace {

// One option the runner accepts: its long name, its one-letter name (or '\0')
// and whether it takes a value (--name VALUE or --name=VALUE).
struct KnownOption {
  std::string_view long_name;
  char short_name;
  bool takes_value;
  std::string_view value_name;
  std::string_view help;
};

constexpr std::array<KnownOption, 10> KNOWN_OPTIONS{{
    {"include-ignored", '\0', false, "", "Run ignored and not ignored checks"},
    {"ignored", '\0', false, "", "Run only ignored checks"},
    {"exact", '\0', false, "", "Filters and --skip texts must equal the full check name"},
    {"skip", '\0', true, "FILTER", "Skip checks whose names contain FILTER (repeatable)"},
    {"test-threads", '\0', true, "N", "Number of checks run at once (default: one per processor)"},
    {"nocapture", '\0', false, "", "Print what checks write at once instead of collecting it"},
    {"show-output", '\0', false, "", "Also show the collected output of passing checks"},
    {"list", '\0', false, "", "List the selected checks without running them"},
    {"quiet", 'q', false, "", "Show one character per check instead of one line"},
    {"help", 'h', false, "", "Show this text"},
}};

const KnownOption* find_long(std::string_view name) {
  for (const KnownOption& known : KNOWN_OPTIONS) {
    if (known.long_name == name) {
      return &known;
    }
  }
  return nullptr;
}

const KnownOption* find_short(char name) {
  for (const KnownOption& known : KNOWN_OPTIONS) {
    if (known.short_name != '\0' && known.short_name == name) {
      return &known;
    }
  }
  return nullptr;
}

// A thread count as written by the user: a decimal number of at least 1.
std::optional<std::size_t> parse_thread_count(std::string_view text) {
  std::size_t count = 0;
  const char* const end = text.data() + text.size();
  const auto [stopped_at, error] = std::from_chars(text.data(), end, count);
  if (text.empty() || error != std::errc() || stopped_at != end || count == 0) {
    return std::nullopt;
  }
  return count;
}

// Applies one recognised option, with its value when it takes one.
std::expected<void, std::string> apply_option(RunOptions& options, const KnownOption& known,
                                              std::string_view value) {
  const std::string_view name = known.long_name;
  if (name == "test-threads") {
    if (options.thread_count.has_value()) {
      return std::unexpected(fmt::format("Option '{}' given more than once", name));
    }
    options.thread_count = parse_thread_count(value);
    if (!options.thread_count.has_value()) {
      return std::unexpected(std::string("argument for --test-threads must be a number > 0"));
    }
  } else if (name == "skip") {
    options.skips.emplace_back(value);
  } else if (name == "include-ignored" || name == "ignored") {
    const IgnoredChecks wanted = name == "ignored" ? IgnoredChecks::Only : IgnoredChecks::Include;
    if (options.ignored != IgnoredChecks::Skip && options.ignored != wanted) {
      return std::unexpected(std::string("the options --include-ignored and --ignored are mutually exclusive"));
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
    options.quiet = true;
  } else {
    options.help = true;
  }
  return {};
}

}  // namespace

std::expected<RunOptions, std::string> parse_command_line(std::span<const std::string_view> arguments,
                                                         std::optional<std::string_view> threads_from_environment) {
  RunOptions options;
  bool options_ended = false;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string_view argument = arguments[index];
    if (options_ended || argument.size() < 2 || argument[0] != '-') {
      options.filters.emplace_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    if (argument[1] != '-') {
      // One or more one-letter flags: -q, -h, -qh.
      for (const char letter : argument.substr(1)) {
        const KnownOption* known = find_short(letter);
        if (known == nullptr) {
          return std::unexpected(fmt::format("Unrecognized option: '{}'", letter));
        }
        if (auto applied = apply_option(options, *known, ""); !applied) {
          return std::unexpected(applied.error());
        }
      }
      continue;
    }
    const std::string_view body = argument.substr(2);
    const std::size_t equals = body.find('=');
    const std::string_view name = body.substr(0, equals);
    const KnownOption* known = find_long(name);
    if (known == nullptr) {
      return std::unexpected(fmt::format("Unrecognized option: '{}'", name));
    }
    std::string_view value;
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
    if (auto applied = apply_option(options, *known, value); !applied) {
      return std::unexpected(applied.error());
    }
  }
  if (!options.thread_count.has_value() && threads_from_environment.has_value()) {
    options.thread_count = parse_thread_count(*threads_from_environment);
    if (!options.thread_count.has_value()) {
      return std::unexpected(fmt::format("{} is '{}', should be a number > 0", THREADS_VARIABLE,
                                         *threads_from_environment));
    }
  }
  return options;
}

std::string usage_text(std::string_view program) {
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
    std::string names = known.short_name != '\0' ? fmt::format("-{}, ", known.short_name) : std::string("    ");
    names += fmt::format("--{}", known.long_name);
    if (known.takes_value) {
      names += fmt::format(" {}", known.value_name);
    }
    text += fmt::format("    {:<24} {}\n", names, known.help);
  }
  text += fmt::format(
      "\n"
      "Environment:\n"
      "    {:<24} Number of checks run at once when --test-threads is not given\n",
      THREADS_VARIABLE);
  return text;
}

}  // namespace check_runner
