// The archive of a real directory tree of this machine, a changed copy of it
// and a tar of the same files, for the benchmarks that compare reading,
// extracting or comparing whole archives with what a user would use instead.
// Built once per process, in a temporary directory removed at exit.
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
// ids from 1 in path order), its changed copy and its tar, built on first
// use; on failure, only `failure` is set.
const TreeArchives& tree_archives();

}  // namespace brackenmoor_dat::bench
