// The Python module beside what its users would use instead, on the tree
// archive (tree_archives.hpp): read_many over every file beside the C++ bulk
// reader reading the same files, and beside zipfile reading a stored ZIP of
// them member by member and tarfile reading their tar; and archive.read(id) of
// a small file beside get_file. Reading every file is timed inside a process
// of its own, opening included and the program's start left out: by
// python_reading.py, and for the C++ bulk reader by bulk_read_program. The
// single reads repeat in one process each, this one for get_file.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <brackenmoor_dat/brackenmoor_dat.hpp>

#include "child_process.hpp"
#include "tree_archives.hpp"

namespace brackenmoor_dat::bench {
namespace {

// archive.read(id) runs this many times in one Python process.
constexpr int SMALL_READ_CALLS = 100'000;

// What python_reading.py and bulk_read_program report: the time they took,
// measured inside their processes, and the bytes they read.
struct Timing {
  double seconds = 0;
  std::uint64_t bytes = 0;
};

// Runs python_reading.py with `arguments`, the module from this build on its
// path, writing what it prints to `output`.
void run_python(const std::vector<std::string>& arguments, const std::filesystem::path& output) {
  std::vector<std::string> command = {"env", "PYTHONPATH=" BRACKENMOOR_PYTHON_PATH,
                                      "PYTHONDONTWRITEBYTECODE=1", BRACKENMOOR_PYTHON,
                                      BRACKENMOOR_PYTHON_READING};
  command.insert(command.end(), arguments.begin(), arguments.end());
  run_process(command, output.string());
}

// The timing a program wrote to `report`.
Timing reported_timing(const std::filesystem::path& report) {
  Timing timing;
  std::ifstream(report) >> timing.seconds >> timing.bytes;
  if (timing.seconds <= 0) throw std::runtime_error("no time reported in " + report.string());
  return timing;
}

// What python_reading.py reports when run with `arguments`.
Timing run_python_reading(const std::vector<std::string>& arguments) {
  const std::filesystem::path report = tree_archives().directory / "python-reading.txt";
  run_python(arguments, report);
  return reported_timing(report);
}

// A stored ZIP of the tree archive's files, made once by zipfile itself.
const std::filesystem::path& tree_zip() {
  static const std::filesystem::path zip = [] {
    const TreeArchives& archives = tree_archives();
    const std::filesystem::path path = archives.directory / "tree.zip";
    run_python({"make_zip", "/", archives.list.string(), path.string()}, "/dev/null");
    return path;
  }();
  return zip;
}

// The first file of the tree archive, in id order, stored plain and of 100
// to 1,000 bytes.
std::uint32_t small_file_id(const DatDatabase& archive) {
  std::uint32_t found = 0;
  bool any = false;
  for (const auto& [id, entry] : archive.entries()) {
    if (!entry.is_compressed() && entry.size >= 100 && entry.size <= 1000 && (!any || id < found)) {
      found = id;
      any = true;
    }
  }
  if (!any) throw std::runtime_error("the tree archive has no small plain file");
  return found;
}

// Times `measure` (which returns seconds) once per iteration, as the
// iteration's time; `bytes` is what one iteration reads.
template <typename Measure>
void time_each(benchmark::State& state, std::uint64_t bytes, Measure&& measure) {
  const TreeArchives& archives = tree_archives();
  if (!archives.failure.empty()) {
    state.SkipWithError(archives.failure.c_str());
    return;
  }
  for (auto _ : state) {
    try {
      state.SetIterationTime(measure(archives));
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// Every file through read_many, and through the C++ bulk reader, in a new
// process (1 pass) or in one that did the same once before (2 passes).
void python_read_many(benchmark::State& state, const char* passes) {
  time_each(state, tree_archives().bytes, [passes](const TreeArchives& archives) {
    return run_python_reading({"read_many", archives.archive.string(), passes}).seconds;
  });
}
BENCHMARK_CAPTURE(python_read_many, new_process, "1")
    ->Name("python/read_many")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(python_read_many, second_pass, "2")
    ->Name("python/read_many_again")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void cpp_bulk_read(benchmark::State& state, const char* passes) {
  time_each(state, tree_archives().bytes, [passes](const TreeArchives& archives) {
    const std::filesystem::path report = archives.directory / "bulk-read.txt";
    run_process({BRACKENMOOR_BULK_READ_PROGRAM, archives.archive.string(), passes},
                report.string());
    return reported_timing(report).seconds;
  });
}
BENCHMARK_CAPTURE(cpp_bulk_read, new_process, "1")
    ->Name("python/cpp_bulk_read")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(cpp_bulk_read, second_pass, "2")
    ->Name("python/cpp_bulk_read_again")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void python_zipfile(benchmark::State& state) {
  time_each(state, tree_archives().bytes, [](const TreeArchives&) {
    return run_python_reading({"zipfile", tree_zip().string()}).seconds;
  });
}
BENCHMARK(python_zipfile)->Name("python/zipfile")->UseManualTime()->Unit(benchmark::kMillisecond);

void python_tarfile(benchmark::State& state) {
  time_each(state, tree_archives().bytes, [](const TreeArchives& archives) {
    return run_python_reading({"tarfile", archives.tar.string()}).seconds;
  });
}
BENCHMARK(python_tarfile)->Name("python/tarfile")->UseManualTime()->Unit(benchmark::kMillisecond);

// One iteration is one call of archive.read(id), its time the average of a
// process's SMALL_READ_CALLS calls.
void python_read_small(benchmark::State& state) {
  time_each(state, 0, [](const TreeArchives& archives) {
    auto archive = DatDatabase::open(archives.archive);
    if (!archive) throw std::runtime_error(archive.error().message());
    const Timing timing = run_python_reading({"read_small", archives.archive.string(),
                                              std::to_string(small_file_id(*archive)),
                                              std::to_string(SMALL_READ_CALLS)});
    return timing.seconds / SMALL_READ_CALLS;
  });
}
BENCHMARK(python_read_small)
    ->Name("python/read_small")
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMicrosecond);

void cpp_get_file_small(benchmark::State& state) {
  const TreeArchives& archives = tree_archives();
  if (!archives.failure.empty()) {
    state.SkipWithError(archives.failure.c_str());
    return;
  }
  auto archive = DatDatabase::open(archives.archive);
  if (!archive) {
    state.SkipWithError(archive.error().message().c_str());
    return;
  }
  const std::uint32_t id = small_file_id(*archive);
  for (auto _ : state) {
    auto contents = archive->get_file(id);
    benchmark::DoNotOptimize(contents);
  }
}
BENCHMARK(cpp_get_file_small)
    ->Name("python/cpp_get_file_small")
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brackenmoor_dat::bench
