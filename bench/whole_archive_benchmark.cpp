// Whole-archive commands of the explorer as whole processes, each beside what a
// user would run instead: `extract --all` beside `tar -xf` of the same files,
// `verify` and `info --exact` beside `cat ARCHIVE > /dev/null`, `diff` of the
// archive and a changed copy beside `cat OLD NEW > /dev/null`. The archive is built from a real
// directory tree of this machine; wall time of the child process is what is measured.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <brackenmoor_dat/testing/archive_builder.hpp>
#include <brackenmoor_dat/testing/temporary_directory.hpp>

#include "child_process.hpp"
#include "tree_archives.hpp"

namespace brackenmoor_dat::bench {
namespace {

// The trees the archive is made from, and the most bytes taken from them.
constexpr const char* SOURCE_TREES[] = {"/usr/include", "/usr/share/doc", "/usr/lib/python3.11"};
constexpr std::uint64_t SOURCE_BYTES_CAP = std::uint64_t{250} << 20;
// Every COMPRESSED_EVERY-th file is stored LRS-compressed (about a twentieth).
constexpr std::size_t COMPRESSED_EVERY = 20;
constexpr std::uint32_t TREE_BLOCK_SIZE = 1024;
// In the changed copy of the archive, every CHANGED_EVERY-th file differs
// from the original (its last byte changed, or a byte added to an empty one).
constexpr std::size_t CHANGED_EVERY = 100;

// The regular files under the source trees, in path order, up to the cap.
std::vector<std::filesystem::path> source_files(std::uint64_t& bytes) {
  std::vector<std::filesystem::path> all;
  for (const char* tree : SOURCE_TREES) {
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator walk(tree, error), end;
         !error && walk != end; walk.increment(error)) {
      if (walk->is_regular_file(error) && !walk->is_symlink(error)) all.push_back(walk->path());
    }
  }
  std::ranges::sort(all);
  std::vector<std::filesystem::path> taken;
  for (const auto& path : all) {
    std::error_code error;
    const std::uint64_t size = std::filesystem::file_size(path, error);
    if (error || ::access(path.c_str(), R_OK) != 0) continue;
    if (bytes + size > SOURCE_BYTES_CAP) break;
    bytes += size;
    taken.push_back(path);
  }
  return taken;
}

// Writes the archive of `files` to `path`, file i under id i + 1; with
// `changed`, every CHANGED_EVERY-th file altered.
void write_tree_archive(const std::vector<std::filesystem::path>& files,
                        const std::filesystem::path& path, bool changed) {
  testing::ArchiveBuilder builder({.block_size = TREE_BLOCK_SIZE});
  for (std::size_t index = 0; index < files.size(); ++index) {
    std::ifstream input(files[index], std::ios::binary);
    std::vector<std::uint8_t> contents((std::istreambuf_iterator<char>(input)),
                                       std::istreambuf_iterator<char>());
    if (changed && index % CHANGED_EVERY == CHANGED_EVERY / 2) {
      if (contents.empty()) {
        contents.push_back(0);
      } else {
        contents.back() ^= 0xFF;
      }
    }
    builder.add_file(
        static_cast<std::uint32_t>(index + 1), std::move(contents),
        index % COMPRESSED_EVERY == 0 ? testing::Storage::Compressed : testing::Storage::Plain);
  }
  if (auto written = builder.write_to(path); !written) throw std::runtime_error(written.error());
}

std::unique_ptr<TreeArchives> build_tree_archives() {
  auto archives = std::make_unique<TreeArchives>();
  TreeArchives& built = *archives;
  try {
    const std::vector<std::filesystem::path> files = source_files(built.bytes);
    const std::filesystem::path list = built.directory / "files.txt";
    std::ofstream names(list);
    for (const auto& file : files) names << file.relative_path().string() << '\n';
    names.close();
    built.files = files.size();
    built.archive = built.directory / "tree.dat";
    write_tree_archive(files, built.archive, false);
    built.changed_archive = built.directory / "tree-changed.dat";
    write_tree_archive(files, built.changed_archive, true);
    built.tar = built.directory / "tree.tar";
    run_process({"tar", "-cf", built.tar.string(), "-C", "/", "-T", list.string()});
  } catch (const std::exception& error) {
    built.failure = error.what();
  }
  return archives;
}

}  // namespace

const TreeArchives& tree_archives() {
  static const std::unique_ptr<TreeArchives> archives = build_tree_archives();
  return *archives;
}

namespace {

// Runs the command that `arguments_for(output directory)` gives once per
// iteration, into a fresh directory beside the archive; only the child
// process is timed, and it must end with `expected_status`.
template <typename Arguments>
void time_process(benchmark::State& state, Arguments&& arguments_for, int expected_status = 0) {
  const TreeArchives& archives = tree_archives();
  if (!archives.failure.empty()) {
    state.SkipWithError(archives.failure.c_str());
    return;
  }
  std::size_t round = 0;
  for (auto _ : state) {
    const std::filesystem::path output = archives.directory / ("out-" + std::to_string(round++));
    std::filesystem::create_directory(output);
    // Each command starts with nothing left to write back from the ones before
    // (the archives' building, the last output and its removal), so that no
    // side pays for the other's writing; neither waits for its own.
    ::sync();
    try {
      state.SetIterationTime(
          run_process(arguments_for(archives, output), "/dev/null", expected_status));
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
    }
    std::filesystem::remove_all(output);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * archives.bytes));
  state.counters["files"] = static_cast<double>(archives.files);
}

using Paths = std::vector<std::string>;

void extract_all(benchmark::State& state) {
  time_process(state, [](const TreeArchives& archives, const std::filesystem::path& output) {
    return Paths{BRACKENMOOR_EXPLORER, "extract", archives.archive.string(), "--all", "-o",
                 output.string()};
  });
}
BENCHMARK(extract_all)->Name("tree/extract_all")->UseManualTime()->Unit(benchmark::kMillisecond);

void tar_extract(benchmark::State& state) {
  time_process(state, [](const TreeArchives& archives, const std::filesystem::path& output) {
    return Paths{"tar", "-xf", archives.tar.string(), "-C", output.string()};
  });
}
BENCHMARK(tar_extract)->Name("tree/tar_extract")->UseManualTime()->Unit(benchmark::kMillisecond);

void verify(benchmark::State& state) {
  time_process(state, [](const TreeArchives& archives, const std::filesystem::path&) {
    return Paths{BRACKENMOOR_EXPLORER, "verify", archives.archive.string()};
  });
}
BENCHMARK(verify)->Name("tree/verify")->UseManualTime()->Unit(benchmark::kMillisecond);

void info_exact(benchmark::State& state) {
  time_process(state, [](const TreeArchives& archives, const std::filesystem::path&) {
    return Paths{BRACKENMOOR_EXPLORER, "info", archives.archive.string(), "--exact"};
  });
}
BENCHMARK(info_exact)->Name("tree/info_exact")->UseManualTime()->Unit(benchmark::kMillisecond);

void cat_archive(benchmark::State& state) {
  time_process(state, [](const TreeArchives& archives, const std::filesystem::path&) {
    return Paths{"cat", archives.archive.string()};
  });
}
BENCHMARK(cat_archive)->Name("tree/cat_archive")->UseManualTime()->Unit(benchmark::kMillisecond);

// The archive beside its changed copy (one file in CHANGED_EVERY differs),
// which diff reports with status 1, beside reading both whole.
void diff_changed(benchmark::State& state) {
  time_process(
      state,
      [](const TreeArchives& archives, const std::filesystem::path&) {
        return Paths{BRACKENMOOR_EXPLORER, "diff", archives.archive.string(),
                     archives.changed_archive.string()};
      },
      1);
}
BENCHMARK(diff_changed)->Name("tree/diff")->UseManualTime()->Unit(benchmark::kMillisecond);

void cat_both_archives(benchmark::State& state) {
  time_process(state, [](const TreeArchives& archives, const std::filesystem::path&) {
    return Paths{"cat", archives.archive.string(), archives.changed_archive.string()};
  });
}
BENCHMARK(cat_both_archives)
    ->Name("tree/cat_both_archives")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brackenmoor_dat::bench
