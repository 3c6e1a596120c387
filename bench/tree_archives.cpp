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

std::unique_ptr<TreeArchives> build_tree_archives() {
  auto archives = std::make_unique<TreeArchives>();
  TreeArchives& built = *archives;
  try {
    const std::vector<std::filesystem::path> files = source_files(built.bytes);
    testing::ArchiveBuilder builder({.block_size = TREE_BLOCK_SIZE});
    built.list = built.directory / "files.txt";
    std::ofstream names(built.list);
    for (std::size_t index = 0; index < files.size(); ++index) {
      std::ifstream input(files[index], std::ios::binary);
      std::vector<std::uint8_t> contents((std::istreambuf_iterator<char>(input)),
                                         std::istreambuf_iterator<char>());
      builder.add_file(
          static_cast<std::uint32_t>(index + 1), std::move(contents),
          index % COMPRESSED_EVERY == 0 ? testing::Storage::Compressed : testing::Storage::Plain);
      names << files[index].relative_path().string() << '\n';
    }
    names.close();
    built.files = files.size();
    built.archive = built.directory / "tree.dat";
    if (auto written = builder.write_to(built.archive); !written)
      throw std::runtime_error(written.error());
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
