// MountedArchive: what a mount serves, apart from the kernel's protocol: the
// archive, its tree, and the reading of its files. A file stored plain has
// its block list found on its first read, so that a read at any offset reads
// only the blocks it touches; a file stored compressed is decoded whole,
// checked, on its first read. Both are kept for the reads after it in one
// bounded cache (file_cache.hpp). A damaged file gives EIO to its reader,
// never bytes that are not the file, and is reported once, on the mount's
// log. Safe to use from several threads at once.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include <brackenmoor_dat/dat_database.hpp>

#include "file_cache.hpp"
#include "mount_tree.hpp"

namespace brackenmoor_dat::explorer {

class MountedArchive {
 public:
  // Takes one line about a damaged file, without its line break.
  using Log = std::function<void(std::string_view line)>;

  // Bytes a read gives: a view of the reader's buffer, or of the file's
  // decoded bytes, which `kept` holds for as long as the view is used.
  struct FileBytes {
    std::span<const std::uint8_t> bytes;
    std::shared_ptr<const CachedFile> kept;
  };

  // Serves `tree`, made of `database`, keeping at most `cache_bytes` of
  // block lists and decoded files, and besides the `readers` files read
  // most recently (FileCache), and telling `log` of damage.
  MountedArchive(DatDatabase database, MountTree tree, std::uint64_t cache_bytes,
                 std::size_t readers, Log log);

  const MountTree& tree() const noexcept { return tree_; }
  const FileCache& cache() const noexcept { return cache_; }

  // Up to `size` bytes of the file of `inode` from `offset`, none at or past
  // its end; `buffer` is grown as needed and read into for a file stored
  // plain. Fails with the error number: ENOENT (no such node), EISDIR (a
  // folder), EIO (a read fails, a file stored plain whose blocks cannot be
  // listed, a damaged compressed file, or one whose size could not be read
  // when mounted; each reported once).
  std::expected<FileBytes, int> read(InodeNumber inode, std::uint64_t offset, std::size_t size,
                                     std::vector<std::uint8_t>& buffer);

 private:
  // Tells the log, the first time only for each file, that the file of
  // `inode` failed with `error`.
  void report(InodeNumber inode, const DatError& error);

  // What the reads of `file` need, made on its first read.
  std::expected<CachedFile, DatError> make(const TreeFile& file) const;

  DatDatabase database_;
  MountTree tree_;
  FileCache cache_;
  Log log_;
  // For each file, whether a failure of it has been reported.
  std::vector<std::atomic<bool>> reported_;
};

}  // namespace brackenmoor_dat::explorer
