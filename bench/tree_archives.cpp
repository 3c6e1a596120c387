#include "tree_archives.hpp"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

#include <brackenmoor_dat/testing/archive_builder.hpp>

#include "child_process.hpp"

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
    built.list = built.directory / "files.txt";
    std::ofstream names(built.list);
    for (const auto& file : files) names << file.relative_path().string() << '\n';
    names.close();
    built.files = files.size();
    built.archive = built.directory / "tree.dat";
    write_tree_archive(files, built.archive, false);
    built.changed_archive = built.directory / "tree-changed.dat";
    write_tree_archive(files, built.changed_archive, true);
    built.tar = built.directory / "tree.tar";
    run_process({"tar", "-cf", built.tar.string(), "-C", "/", "-T", built.list.string()});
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

}  // namespace brackenmoor_dat::bench
