// The archive of a real directory tree of this machine (/usr/include,
// /usr/share/doc, /usr/lib/python3.11, up to 250 MiB, 1,024-byte blocks, one
// file in twenty compressed), a copy with every hundredth file changed and a
// tar of the same files, built once per process for the whole-process
// benchmarks that compare the explorer with what a user would run instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include <brackenmoor_dat/testing/temporary_directory.hpp>

namespace brackenmoor_dat::bench {

// The archive of a real tree, a changed copy and a tar of the same files.
struct TreeArchives {
  testing::TemporaryDirectory directory;
  std::filesystem::path archive;
  // The archive with every hundredth file changed.
  std::filesystem::path changed_archive;
  std::filesystem::path tar;
  std::size_t files = 0;
  std::uint64_t bytes = 0;
  std::string failure;  // why they could not be built, or empty
};

// The archives, built on first use; `failure` says when they could not be.
const TreeArchives& tree_archives();

}  // namespace brackenmoor_dat::bench
