// The archive of a real directory tree of this machine, in three layouts of
// its blocks, a changed copy of it and a tar of the same files, for the
// benchmarks that compare reading, extracting or comparing whole archives
// with what a user would use instead. Built once per process, in a temporary
// directory removed at exit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include <brackenmoor_dat/testing/archive_builder.hpp>
#include <brackenmoor_dat/testing/temporary_directory.hpp>

namespace brackenmoor_dat::bench {

// A layout of the archive's blocks, named as its benchmarks are.
struct TreeLayout {
  const char* name;
  testing::BlockLayout layout;
};

// The layouts the archive is built in: in order (`archive`), shuffled within
// neighbourhoods of 64 blocks whose groups run forward through the file, and
// shuffled across the whole file.
inline constexpr TreeLayout TREE_LAYOUTS[] = {
    {"in_order", testing::BlockLayout::InOrder},
    {"neighbourhoods", testing::BlockLayout::Neighbourhoods},
    {"scattered", testing::BlockLayout::Scattered},
};
inline constexpr std::size_t TREE_LAYOUT_COUNT = std::size(TREE_LAYOUTS);

// The archive of a real tree, a changed copy and a tar of the same files.
struct TreeArchives {
  testing::TemporaryDirectory directory;
  // Its blocks in order.
  std::filesystem::path archive;
  // The same archive in each of TREE_LAYOUTS, the first being `archive`.
  std::array<std::filesystem::path, TREE_LAYOUT_COUNT> laid_out;
  // The archive with every hundredth file changed (its last byte, or a byte
  // added to an empty one).
  std::filesystem::path changed_archive;
  std::filesystem::path tar;
  // The files' paths, one a line, relative to the root directory.
  std::filesystem::path list;
  std::size_t files = 0;
  std::uint64_t bytes = 0;
  std::string failure;  // why they could not be built, or empty
};

// The archive of up to 250 MiB of /usr/include, /usr/share/doc and
// /usr/lib/python3.11 (blocks of 1,024 bytes, one file in twenty compressed,
// ids from 1 in path order) in each layout, its changed copy (in order) and
// its tar, built on first use; on failure, only `failure` is set.
const TreeArchives& tree_archives();

}  // namespace brackenmoor_dat::bench
