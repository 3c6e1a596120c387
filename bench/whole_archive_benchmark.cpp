// Whole-archive commands of the explorer as whole processes, each beside what a
// user would run instead: `extract --all` beside `tar -xf` of the same files,
// `verify` and `info --exact` beside `cat ARCHIVE > /dev/null`, `diff` of the
// archive (in order, and scattered) and a changed copy beside `cat OLD NEW >
// /dev/null`. The archive is
// built from a real directory tree of this machine, in three layouts of its
// blocks: in order, shuffled within neighbourhoods of 64 blocks, and shuffled
// across the whole file; wall time of the child process is what is measured,
// and, apart from it, the peak memory of verify and extract.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "child_process.hpp"
#include "tree_archives.hpp"

namespace brackenmoor_dat::bench {
namespace {

using Paths = std::vector<std::string>;
// The command a benchmark runs, given the archives and a fresh output directory.
using Command = std::function<Paths(const TreeArchives&, const std::filesystem::path&)>;

// Runs `command` once per iteration, into a fresh directory beside the
// archives; only the child process is timed, and it must end with
// `expected_status`. With `measure_peak`, it runs under peak_memory_program
// instead, and its peak resident set is the counter peak_kib (and the time
// includes the wrapper's own start).
void time_process(benchmark::State& state, const Command& command, bool measure_peak,
                  int expected_status) {
  const TreeArchives& archives = tree_archives();
  if (!archives.failure.empty()) {
    state.SkipWithError(archives.failure.c_str());
    return;
  }
  std::size_t round = 0;
  long peak = 0;
  for (auto _ : state) {
    const std::filesystem::path output = archives.directory / ("out-" + std::to_string(round++));
    std::filesystem::create_directory(output);
    // Each command starts with nothing left to write back from the ones before
    // (the archives' building, the last output and its removal), so that no
    // side pays for the other's writing; neither waits for its own.
    ::sync();
    try {
      Paths arguments = command(archives, output);
      if (measure_peak) {
        arguments.insert(arguments.begin(), PEAK_MEMORY_PROGRAM);
        const std::filesystem::path peak_file = archives.directory / "peak.txt";
        state.SetIterationTime(run_process(arguments, peak_file.string()));
        long kib = 0;
        std::ifstream(peak_file) >> kib;
        peak = std::max(peak, kib);
      } else {
        state.SetIterationTime(run_process(arguments, "/dev/null", expected_status));
      }
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
    }
    std::filesystem::remove_all(output);
  }
  state.counters["files"] = static_cast<double>(archives.files);
  if (measure_peak) {
    state.counters["peak_kib"] = static_cast<double>(peak);
  } else {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * archives.bytes));
  }
}

// Registers `command` as tree/<name>, timed in milliseconds of wall time.
void register_command(const std::string& name, Command command, bool measure_peak = false,
                      int expected_status = 0) {
  benchmark::RegisterBenchmark(("tree/" + name).c_str(),
                               [command, measure_peak, expected_status](benchmark::State& state) {
                                 time_process(state, command, measure_peak, expected_status);
                               })
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

// The explorer's whole-archive commands on each layout, beside cat of the
// same archive, and tar -xf of the same files once.
const bool REGISTERED = [] {
  for (std::size_t layout = 0; layout < TREE_LAYOUT_COUNT; ++layout) {
    const std::string prefix = std::string(TREE_LAYOUTS[layout].name) + "/";
    const auto explorer = [layout](std::vector<std::string> arguments) -> Command {
      return
          [layout, arguments](const TreeArchives& archives, const std::filesystem::path& output) {
            Paths command{BRACKENMOOR_EXPLORER};
            for (const std::string& argument : arguments) {
              command.push_back(argument == "ARCHIVE"  ? archives.laid_out[layout].string()
                                : argument == "OUTPUT" ? output.string()
                                                       : argument);
            }
            return command;
          };
    };
    register_command(prefix + "extract_all",
                     explorer({"extract", "ARCHIVE", "--all", "-o", "OUTPUT"}));
    register_command(prefix + "verify", explorer({"verify", "ARCHIVE"}));
    register_command(prefix + "info_exact", explorer({"info", "ARCHIVE", "--exact"}));
    register_command(prefix + "cat_archive",
                     [layout](const TreeArchives& archives, const std::filesystem::path&) {
                       return Paths{"cat", archives.laid_out[layout].string()};
                     });
    // Peak memory, apart from the timings.
    register_command(prefix + "verify_memory", explorer({"verify", "ARCHIVE"}), true);
    register_command(prefix + "extract_memory",
                     explorer({"extract", "ARCHIVE", "--all", "-o", "OUTPUT"}), true);
  }
  register_command("tar_extract",
                   [](const TreeArchives& archives, const std::filesystem::path& output) {
                     return Paths{"tar", "-xf", archives.tar.string(), "-C", output.string()};
                   });
  // The archive in order beside its changed copy (one file in CHANGED_EVERY
  // differs), which diff reports with status 1, beside reading both whole.
  register_command(
      "diff",
      [](const TreeArchives& archives, const std::filesystem::path&) {
        return Paths{BRACKENMOOR_EXPLORER, "diff", archives.archive.string(),
                     archives.changed_archive.string()};
      },
      false, 1);
  // The same with the old archive's blocks shuffled across the whole file, as
  // archives in the wild are fragmented.
  register_command(
      "diff_scattered",
      [](const TreeArchives& archives, const std::filesystem::path&) {
        return Paths{BRACKENMOOR_EXPLORER, "diff",
                     archives.laid_out[TREE_LAYOUT_COUNT - 1].string(),
                     archives.changed_archive.string()};
      },
      false, 1);
  register_command(
      "cat_both_archives", [](const TreeArchives& archives, const std::filesystem::path&) {
        return Paths{"cat", archives.archive.string(), archives.changed_archive.string()};
      });
  return true;
}();

}  // namespace
}  // namespace brackenmoor_dat::bench
