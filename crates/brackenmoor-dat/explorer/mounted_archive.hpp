// MountedArchive: what a mount serves, apart from the kernel's protocol: the
// archive, its tree, and the opening and reading of its files. A file stored
// plain has its block list found when it is opened, so that a read at any
// offset reads only the blocks it touches; a file stored compressed is
// decoded whole, checked, on its first read, and kept in a bounded cache. A
// damaged file gives EIO to its reader, never bytes that are not the file,
// and is reported once, on the mount's log. Safe to use from several threads
// at once.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <brackenmoor_dat/dat_database.hpp>

#include "decoded_file_cache.hpp"
#include "mount_tree.hpp"

namespace brackenmoor_dat::explorer {

class MountedArchive {
 public:
  // Takes one line about a damaged file, without its line break.
  using Log = std::function<void(std::string_view line)>;

  // A file as one opening of it holds it. Its opening, reads and closing may
  // each come on another thread, handed over only through the kernel, so each
  // read holds `use` shared, and the opening and the closing take it alone.
  struct OpenFile {
    std::shared_mutex use;
    InodeNumber inode = 0;
    const TreeFile* file = nullptr;
    // For a file stored plain: its blocks.
    BlockList blocks;
    // For a file stored compressed: its decoded bytes once read, or the error
    // number its decoding gave.
    std::mutex mutex;
    std::shared_ptr<const DecodedFileCache::Bytes> decoded;
    int failure = 0;
  };

  // Serves `tree`, made of `database`, keeping at most `cache_bytes` of
  // decoded files (and each while it is open), and telling `log` of damage.
  MountedArchive(DatDatabase database, MountTree tree, std::uint64_t cache_bytes, Log log);

  const MountTree& tree() const noexcept { return tree_; }

  // Opens the file of `inode`: its handle, which the archive owns until it
  // is closed (or the archive is destroyed), or the error number of the
  // failure: ENOENT (no such node), EISDIR (a folder), EIO (a file stored
  // plain whose blocks cannot be listed, or a compressed one whose size could
  // not be read, which is reported once).
  std::expected<OpenFile*, int> open(InodeNumber inode);

  // Closes `file`, once no read of it is running; anything but a file open
  // now is left alone.
  void close(OpenFile* file);

  // Up to `size` bytes of `file` from `offset`, none at or past its end: a
  // view of `buffer`, which is grown as needed and read into for a file stored
  // plain, or of the file's decoded bytes; valid while `file` is open and
  // `buffer` untouched. Fails with EIO when a read fails or a compressed file
  // is damaged (reported once).
  std::expected<std::span<const std::uint8_t>, int> read(OpenFile& file, std::uint64_t offset,
                                                         std::size_t size,
                                                         std::vector<std::uint8_t>& buffer);

 private:
  // Tells the log, the first time only for each file, that the file of
  // `inode` failed with `error`.
  void report(InodeNumber inode, const DatError& error);

  // Makes `file`, complete, one of the files open.
  OpenFile* keep_open(std::unique_ptr<OpenFile> file);

  std::expected<std::span<const std::uint8_t>, int> read_decoded(OpenFile& file,
                                                                 std::uint64_t offset,
                                                                 std::size_t size);

  DatDatabase database_;
  MountTree tree_;
  DecodedFileCache cache_;
  Log log_;
  // For each file, whether a failure of it has been reported.
  std::vector<std::atomic<bool>> reported_;
  // The files open now, which a mount that ends with files still open frees.
  std::mutex open_files_mutex_;
  std::unordered_map<const OpenFile*, std::unique_ptr<OpenFile>> open_files_;
};

}  // namespace brackenmoor_dat::explorer
