// The A/B harness: two builds of the archive library in one program (see
// copy_under_test.hpp), run on the same workloads in alternation with a
// reference that a user would use instead, taking the least time of many
// rounds for each. Timings of separate runs on a shared machine swing by tens
// of percent; minima of interleaved rounds repeat within a few.
#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "../benchmark_archives.hpp"
#include "../codecs.hpp"
#include "../corpora.hpp"
#include "copy_under_test.hpp"

namespace brackenmoor_ab {
namespace {

using brackenmoor_dat::bench::Bytes;

// Rounds by default: each round runs A, B and the reference once.
constexpr std::size_t DECOMPRESSION_ROUNDS = 2000;
constexpr std::size_t OPENING_ROUNDS = 300;

// Results are written here so that no run can be optimised away.
volatile std::size_t result_sink;

// What one round of a workload times: the work on either copy, and the same
// work done by the reference, each given the round's number (a workload may
// vary its input by round).
struct Contest {
  std::function<void(const CopyUnderTest& copy, std::size_t round)> run;
  std::string reference_name;
  std::function<void(std::size_t round)> reference;
};

// A workload: its name, its rounds by default, and how it makes its contest,
// its inputs made and both copies' results checked once before timing, or why
// it cannot.
struct Workload {
  std::string name;
  std::size_t rounds;
  std::function<std::expected<Contest, std::string>(const CopyUnderTest& a, const CopyUnderTest& b)>
      prepare;
};

// Decoding a corpus's LRS streams, one per round in turn, against LZ4's safe
// decompression of the same streams: scripts/bench's decompress/ rows.
Workload decompression_workload(const brackenmoor_dat::bench::Corpus& corpus) {
  const auto prepare = [&corpus](const CopyUnderTest& a,
                                 const CopyUnderTest& b) -> std::expected<Contest, std::string> {
    using brackenmoor_dat::bench::find_codec;
    const brackenmoor_dat::bench::Codec& lrs = *find_codec("lrs");
    const brackenmoor_dat::bench::Codec& lz4 = *find_codec("lz4");
    std::vector<Bytes> lrs_streams;
    std::vector<Bytes> lz4_streams;
    for (const Bytes& plain : brackenmoor_dat::bench::decompression_streams(corpus)) {
      lrs_streams.push_back(lrs.compress(plain));
      lz4_streams.push_back(lz4.compress(plain));
      for (const CopyUnderTest* copy : {&a, &b}) {
        if (copy->decompress_lrs(lrs_streams.back()) != plain) {
          return std::unexpected(
              fmt::format("{} does not restore the {} corpus", copy->label, corpus.name));
        }
      }
    }
    return Contest{
        .run =
            [lrs_streams](const CopyUnderTest& copy, std::size_t round) {
              result_sink = copy.decompress_lrs(lrs_streams[round % lrs_streams.size()]).size();
            },
        .reference_name = "lz4",
        .reference =
            [&lz4, lz4_streams, output = Bytes(brackenmoor_dat::bench::DECOMPRESSION_CORPUS_SIZE)](
                std::size_t round) mutable {
              lz4.decompress(lz4_streams[round % lz4_streams.size()], output);
              result_sink = output.size();
            }};
  };
  return {std::string("decompress/") + corpus.name, DECOMPRESSION_ROUNDS, prepare};
}

// Opening an archive, against a plain loop of the positioned reads that
// opening makes: for the benchmarks' 100,000-file archive, scripts/bench's
// archive/open and archive/directory_reads. `make_archive` makes the archive.
Workload opening_workload(std::string name,
                          const brackenmoor_dat::bench::BenchmarkArchive& (*make_archive)()) {
  const auto prepare = [make_archive](
                           const CopyUnderTest& a,
                           const CopyUnderTest& b) -> std::expected<Contest, std::string> {
    using namespace brackenmoor_dat::bench;
    const BenchmarkArchive& archive = make_archive();
    for (const CopyUnderTest* copy : {&a, &b}) {
      if (copy->open_archive(archive.path) != archive.file_ids.size()) {
        return std::unexpected(fmt::format("{} does not index the archive's {} files", copy->label,
                                           archive.file_ids.size()));
      }
    }
    std::vector<PositionedRead> reads = opening_reads(archive.path);
    Bytes buffer(std::ranges::max(reads, {}, &PositionedRead::length).length);
    if (!make_positioned_reads(archive.path, reads, buffer)) {
      return std::unexpected(std::string("the plain reads of the archive's directory fail"));
    }
    return Contest{
        .run = [path = archive.path](const CopyUnderTest& copy,
                                     std::size_t) { result_sink = copy.open_archive(path); },
        .reference_name = "reads",
        .reference =
            [path = archive.path, reads = std::move(reads), buffer = std::move(buffer)](
                std::size_t) mutable { result_sink = make_positioned_reads(path, reads, buffer); }};
  };
  return {std::move(name), OPENING_ROUNDS, prepare};
}

// Every workload, in the order run.
std::vector<Workload> all_workloads() {
  std::vector<Workload> workloads;
  for (const auto& corpus : brackenmoor_dat::bench::decompression_corpora()) {
    workloads.push_back(decompression_workload(corpus));
  }
  workloads.push_back(opening_workload("open/large", brackenmoor_dat::bench::large_archive));
  // The sample archive (3,291 files): opening a small archive must not get slower.
  workloads.push_back(opening_workload("open/sample", brackenmoor_dat::bench::sample_archive));
  return workloads;
}

// The least time in seconds of each side over the rounds: copy A, copy B and
// the reference. Each round runs all three, in turn forwards and backwards,
// so that neither copy always follows the other.
std::array<double, 3> least_times(const Contest& contest, const CopyUnderTest& a,
                                  const CopyUnderTest& b, std::size_t rounds) {
  const std::array<std::function<void(std::size_t)>, 3> sides = {
      [&](std::size_t round) { contest.run(a, round); },
      [&](std::size_t round) { contest.run(b, round); }, contest.reference};
  std::array<double, 3> least;
  least.fill(std::numeric_limits<double>::infinity());
  for (std::size_t round = 0; round < rounds; ++round) {
    for (std::size_t turn = 0; turn < sides.size(); ++turn) {
      const std::size_t side = round % 2 == 0 ? turn : sides.size() - 1 - turn;
      const auto start = std::chrono::steady_clock::now();
      sides[side](round);
      const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
      least[side] = std::min(least[side], taken.count());
    }
  }
  return least;
}

std::string time_text(double seconds) {
  if (seconds >= 1) return fmt::format("{:8.3f} s ", seconds);
  if (seconds >= 1e-3) return fmt::format("{:8.3f} ms", seconds * 1e3);
  return fmt::format("{:8.2f} us", seconds * 1e6);
}

// The 1, 5 and 15 minute load averages, as /proc/loadavg gives them.
std::string load_average() {
  std::FILE* file = std::fopen("/proc/loadavg", "r");
  if (file == nullptr) return "unknown";
  std::array<double, 3> averages{};
  const int read = std::fscanf(file, "%lf %lf %lf", &averages[0], &averages[1], &averages[2]);
  std::fclose(file);
  if (read != 3) return "unknown";
  return fmt::format("{:.2f} {:.2f} {:.2f}", averages[0], averages[1], averages[2]);
}

// What the command line asks for.
struct Settings {
  std::size_t rounds = 0;  // 0: each workload's own
  bool list = false;
  bool help = false;
  std::vector<std::string_view> selections;
};

// One option of the command line: its name, the name of its value (empty for
// none), its help, and what it does to the settings, or why its value is refused.
struct Option {
  std::string_view name;
  std::string_view value_name;
  std::string_view help;
  std::expected<void, std::string> (*apply)(Settings& settings, std::string_view value);
};

constexpr Option OPTIONS[] = {
    {"--rounds", "N", "rounds of every selected workload (default: each workload's own)",
     [](Settings& settings, std::string_view value) -> std::expected<void, std::string> {
       const auto [end, error] =
           std::from_chars(value.data(), value.data() + value.size(), settings.rounds);
       if (error != std::errc{} || end != value.data() + value.size() || settings.rounds == 0) {
         return std::unexpected(fmt::format("--rounds needs a positive number, not '{}'", value));
       }
       return {};
     }},
    {"--list", "", "list the workloads and run nothing",
     [](Settings& settings, std::string_view) -> std::expected<void, std::string> {
       settings.list = true;
       return {};
     }},
    {"--help", "", "show this text",
     [](Settings& settings, std::string_view) -> std::expected<void, std::string> {
       settings.help = true;
       return {};
     }},
};

std::string usage_text() {
  std::string text =
      "Usage: brackenmoor_ab [OPTION...] [WORKLOAD...]\n"
      "Times two builds of the archive library (A and B) and a reference on each workload,\n"
      "alternating them, and prints the least time of each with their ratios.\n"
      "WORKLOAD: a workload's name or its start (decompress selects every corpus);\n"
      "every workload when none is given.\n\nOptions:\n";
  for (const Option& option : OPTIONS) {
    const std::string name = option.value_name.empty()
                                 ? std::string(option.name)
                                 : fmt::format("{} {}", option.name, option.value_name);
    text += fmt::format("  {:<12} {}\n", name, option.help);
  }
  return text;
}

std::expected<Settings, std::string> parse_arguments(std::span<char* const> arguments) {
  Settings settings;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string_view argument = arguments[index];
    if (!argument.starts_with("--")) {
      settings.selections.push_back(argument);
      continue;
    }
    const auto option = std::ranges::find(OPTIONS, argument, &Option::name);
    if (option == std::end(OPTIONS)) {
      return std::unexpected(fmt::format("unknown option '{}'", argument));
    }
    std::string_view value;
    if (!option->value_name.empty()) {
      if (++index == arguments.size()) {
        return std::unexpected(fmt::format("{} needs a value", argument));
      }
      value = arguments[index];
    }
    if (auto applied = option->apply(settings, value); !applied) {
      return std::unexpected(applied.error());
    }
  }
  return settings;
}

bool is_selected(const Workload& workload, const Settings& settings) {
  return settings.selections.empty() ||
         std::ranges::any_of(settings.selections, [&](std::string_view selection) {
           return workload.name.starts_with(selection);
         });
}

int run(std::span<char* const> arguments) {
  const auto settings = parse_arguments(arguments);
  if (!settings) {
    fmt::print(stderr, "brackenmoor_ab: {}\n{}", settings.error(), usage_text());
    return 2;
  }
  if (settings->help) {
    fmt::print("{}", usage_text());
    return 0;
  }
  std::vector<Workload> workloads = all_workloads();
  std::erase_if(workloads,
                [&](const Workload& workload) { return !is_selected(workload, *settings); });
  if (workloads.empty()) {
    fmt::print(stderr, "brackenmoor_ab: no workload is selected (--list lists them)\n");
    return 2;
  }
  if (settings->list) {
    for (const Workload& workload : workloads) fmt::print("{}\n", workload.name);
    return 0;
  }

  const CopyUnderTest a = copy_a();
  const CopyUnderTest b = copy_b();
  fmt::print("A: {}\nB: {}\n", a.label, b.label);
  fmt::print(
      "Least time of each over its rounds, A, B and the reference alternated; load average {}.\n",
      load_average());
  fmt::print("Ratios are of times: below 1 the first is faster.\n\n");
  fmt::print("{:<18} {:>7} {:>11} {:>11} {:>7}   {:<6} {:>11} {:>7} {:>7}\n", "workload", "rounds",
             "A", "B", "A/B", "ref", "ref time", "A/ref", "B/ref");
  bool all_ran = true;
  for (const Workload& workload : workloads) {
    const auto contest = workload.prepare(a, b);
    if (!contest) {
      fmt::print("{:<18} not measured: {}\n", workload.name, contest.error());
      all_ran = false;
      continue;
    }
    const std::size_t rounds = settings->rounds != 0 ? settings->rounds : workload.rounds;
    const auto [time_a, time_b, time_reference] = least_times(*contest, a, b, rounds);
    fmt::print("{:<18} {:>7} {:>11} {:>11} {:>7.3f}   {:<6} {:>11} {:>7.3f} {:>7.3f}\n",
               workload.name, rounds, time_text(time_a), time_text(time_b), time_a / time_b,
               contest->reference_name, time_text(time_reference), time_a / time_reference,
               time_b / time_reference);
    std::fflush(stdout);
  }
  return all_ran ? 0 : 1;
}

}  // namespace
}  // namespace brackenmoor_ab

int main(int argument_count, char** arguments) {
  return brackenmoor_ab::run(
      std::span<char* const>(arguments + 1, static_cast<std::size_t>(argument_count - 1)));
}
