// generate_sample_archive: writes the synthetic sample portal archive to the
// path on its command line. It writes nowhere else.
//
// Exit status: 0 written, 1 the archive could not be built or written, 2 a bad
// command line.

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <expected>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <brackenmoor_dat/testing/archive_builder.hpp>

#include "sample_archive.hpp"

namespace {

// Also the status after --help, when nothing is written.
constexpr int EXIT_WRITTEN = 0;
constexpr int EXIT_NOT_WRITTEN = 1;
constexpr int EXIT_BAD_COMMAND_LINE = 2;

constexpr std::string_view PROGRAM = "generate_sample_archive";

std::string usage() {
  return fmt::format(
      "Usage: {0} [--seed N] PATH\n"
      "\n"
      "Writes a synthetic portal archive to PATH, replacing any file there: several\n"
      "thousand files under a four-level directory, scattered blocks, some files\n"
      "compressed, and a compressed combat maneuver table (file 0x30000000) with\n"
      "three Backhand rows under SwordShieldCombat. The same seed gives the same bytes.\n"
      "\n"
      "Options:\n"
      "  --seed N    the seed of the contents (default {1})\n"
      "  -h, --help  show this text\n",
      PROGRAM, brackenmoor_dat::tools::DEFAULT_SAMPLE_SEED);
}

// Holds a usable path only when help is false, since the parser does not require PATH alongside
// --help.
struct Options {
  bool help = false;
  std::uint64_t seed = brackenmoor_dat::tools::DEFAULT_SAMPLE_SEED;
  std::filesystem::path path;
};

// The command line's options, or what is wrong with it.
std::expected<Options, std::string> parse_command_line(
    const std::vector<std::string_view>& arguments) {
  Options options;
  // Kept apart from options so that a second PATH can be told from the first, even if the first
  // was an empty string.
  std::optional<std::filesystem::path> path;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string_view argument = arguments[index];
    if (argument == "-h" || argument == "--help") {
      // Parsing goes on after this, so a bad argument later on the line is still reported instead
      // of the help text.
      options.help = true;
    } else if (argument == "--seed" || argument.starts_with("--seed=")) {
      std::string_view value;
      if (argument == "--seed") {
        if (index + 1 == arguments.size()) return std::unexpected("--seed needs a value");
        // Steps over the value, so the loop does not take it for PATH. The value is used whatever
        // it looks like: "--seed --help" fails as a bad number.
        value = arguments[++index];
      } else {
        value = argument.substr(std::string_view("--seed=").size());
      }
      const auto [end, error] =
          std::from_chars(value.data(), value.data() + value.size(), options.seed);
      // from_chars stops at the first character it cannot use, so the end must be compared too:
      // "12x" parses as 12 but leaves the x. An empty value, a sign or a number above 64 bits is
      // also refused.
      if (error != std::errc() || end != value.data() + value.size()) {
        return std::unexpected(
            fmt::format("the seed '{}' is not a number from 0 to 18446744073709551615", value));
      }
    } else if (argument.starts_with("-") && argument != "-") {
      // A lone "-" does not get here and counts as a path. A file whose name starts with a dash
      // can be given as "./-name".
      return std::unexpected(fmt::format("unknown option '{}'", argument));
    } else if (path) {
      return std::unexpected(fmt::format("one PATH only, but also got '{}'", argument));
    } else {
      path = std::filesystem::path(argument);
    }
  }
  if (options.help) return options;
  if (!path || path->empty()) return std::unexpected("missing PATH");
  options.path = *path;
  return options;
}

// Builds the archive and writes it to a file beside `path`, then renames it
// into place, so an interrupted run never leaves a partial archive at `path`.
// The file is opened first: a path that cannot be written fails at once.
std::expected<brackenmoor_dat::testing::BuiltArchive, std::string> write_sample(
    const Options& options) {
  std::filesystem::path partial = options.path;
  // Appends to the file name, so sample.dat becomes sample.dat.partial. Staying in the same
  // directory keeps the rename within one file system.
  partial += ".partial";
  // Truncation clears whatever an interrupted earlier run left under this name.
  std::ofstream stream(partial, std::ios::binary | std::ios::trunc);
  if (!stream)
    return std::unexpected(
        fmt::format("cannot write {}: {}", partial.string(), std::strerror(errno)));
  // Every failure after the open goes through here, so the partial file is removed. A failed
  // removal is ignored in favour of the first error.
  const auto fail = [&](std::string message) {
    stream.close();
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    return std::unexpected(std::move(message));
  };

  auto built = brackenmoor_dat::tools::sample_archive_builder(options.seed).build();
  if (!built) return fail(fmt::format("cannot build the archive: {}", built.error()));
  stream.write(reinterpret_cast<const char*>(built->bytes.data()),
               static_cast<std::streamsize>(built->bytes.size()));
  // Closing flushes the buffer, so a late write error, such as a full disk, shows in the stream
  // state tested next. It must come before the rename.
  stream.close();
  if (!stream)
    return fail(fmt::format("cannot write {}: {}", partial.string(), std::strerror(errno)));
  std::error_code renamed;
  // Replaces an existing file at the path in one step; until then the old one is untouched.
  std::filesystem::rename(partial, options.path, renamed);
  if (renamed) {
    return fail(fmt::format("cannot move {} to {}: {}", partial.string(), options.path.string(),
                            renamed.message()));
  }
  return built;
}

}  // namespace

int main(int argc, char** argv) {
  // Skips the program name, but also copes with an argc of 0. The views refer to argv, which lasts
  // as long as the program.
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const auto options = parse_command_line(arguments);
  if (!options) {
    fmt::print(stderr, "{}: {}\nTry '{} --help'.\n", PROGRAM, options.error(), PROGRAM);
    return EXIT_BAD_COMMAND_LINE;
  }
  if (options->help) {
    fmt::print("{}", usage());
    return EXIT_WRITTEN;
  }
  const auto built = write_sample(*options);
  if (!built) {
    fmt::print(stderr, "{}: {}\n", PROGRAM, built.error());
    return EXIT_NOT_WRITTEN;
  }
  fmt::print("Wrote {}: {} bytes, {} files, directory of {} nodes in {} levels\n",
             options->path.string(), built->bytes.size(), built->winners.size(), built->node_count,
             built->depth);
  return EXIT_WRITTEN;
}
