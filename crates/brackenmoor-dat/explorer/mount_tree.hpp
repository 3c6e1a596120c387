// MountTree: the folders and files a mounted archive shows, made once from
// its index: the root, in the type layout one folder per type byte, and one
// file per id, named and placed as `extract` writes them (file_layout.hpp).
// Every node has a fixed inode number, so that looking up, listing and the
// attributes of any node need no file reads and no memory per lookup.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <brackenmoor_dat/dat_database.hpp>

#include "file_layout.hpp"

namespace brackenmoor_dat::explorer {

// A node's number, as the kernel knows it.
using InodeNumber = std::uint64_t;

// The root folder's.
inline constexpr InodeNumber ROOT_INODE = 1;

// A file of the tree.
struct TreeFile {
  DatFileEntry entry;
  // The size it shows: its plain size (for a compressed file the size its
  // stream declares), or its stored size when that cannot be read.
  std::uint32_t size = 0;
  // Whether a compressed file's declared size could be read.
  bool size_read = true;
};

// One entry of a folder's listing.
struct TreeChild {
  std::string name;
  InodeNumber inode = 0;
};

class MountTree {
 public:
  // The tree of `database`'s files in `layout`. Reads the declared size of
  // every compressed file (one 4-byte read each). Every node's attributes
  // start from `base` (owner, times), with its own type, mode, size and links.
  static MountTree of_archive(const DatDatabase& database, FileLayout layout,
                              const struct stat& base);

  // The tree of `files`, sorted by id, each id once.
  MountTree(std::vector<TreeFile> files, FileLayout layout, const struct stat& base);

  FileLayout layout() const noexcept { return layout_; }
  std::span<const TreeFile> files() const noexcept { return files_; }

  // Whether `inode` names a node of the tree; a folder; a file.
  bool contains(InodeNumber inode) const noexcept;
  bool is_folder(InodeNumber inode) const noexcept;
  bool is_file(InodeNumber inode) const noexcept;

  // The file of a file's inode. Only for is_file(inode).
  const TreeFile& file(InodeNumber inode) const noexcept;
  // The position of a file's inode in files(). Only for is_file(inode).
  std::size_t file_index(InodeNumber inode) const noexcept;

  // The path of a file's inode below the mount (0x30/0x30000000.bin).
  std::string path_of(InodeNumber inode) const;

  // The node called `name` in the folder `parent`, or nothing.
  std::optional<InodeNumber> lookup(InodeNumber parent, std::string_view name) const;

  // How many children the folder `inode` has (0 for what is not a folder).
  std::size_t child_count(InodeNumber inode) const noexcept;
  // The folder's child at `position` (below child_count), in name order.
  TreeChild child(InodeNumber folder, std::size_t position) const;

  // The attributes of `inode` (contains(inode)): directories 0555, files
  // 0444 with their size.
  struct stat attributes(InodeNumber inode) const noexcept;

  // The sum of every file's size.
  std::uint64_t total_size() const noexcept { return total_size_; }

 private:
  // The files of one type byte: positions [begin, end) of files_.
  struct TypeFolder {
    std::uint8_t type = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
  };

  // The folder of a type folder's inode, or null.
  const TypeFolder* type_folder(InodeNumber inode) const noexcept;
  // The positions of files_ that folder `inode` holds.
  std::pair<std::size_t, std::size_t> file_range(InodeNumber folder) const noexcept;

  std::vector<TreeFile> files_;
  FileLayout layout_;
  struct stat base_;
  // Present only in the type layout, in ascending order of type.
  std::vector<TypeFolder> type_folders_;
  std::uint64_t total_size_ = 0;
};

}  // namespace brackenmoor_dat::explorer
