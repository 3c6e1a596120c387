/*
 * Turns the index of an archive into a fixed tree of numbered nodes and answers questions about it
 * by arithmetic and binary search. The factory sorts the files by id and fills in their sizes,
 * then the constructor groups them into type folders as ranges of positions. From then on a file's
 * inode is its position plus a constant, and a folder's children are one contiguous range of
 * files_. Lookup, listing and attributes all rest on that order, and none of them changes the
 * tree.
 */
#include "mount_tree.hpp"

#include <algorithm>

namespace brackenmoor_dat::explorer {
namespace {

// Inode numbers: the root, then a folder for each possible type byte, then the files in id order.
constexpr InodeNumber FIRST_TYPE_FOLDER_INODE = ROOT_INODE + 1;
// A number is set aside for every type byte, whether or not the archive has files of it, so files
// start at 2 + 256 = 258 in both layouts.
constexpr InodeNumber TYPE_COUNT = 256;
constexpr InodeNumber FIRST_FILE_INODE = FIRST_TYPE_FOLDER_INODE + TYPE_COUNT;

constexpr mode_t FOLDER_MODE = S_IFDIR | 0555;
constexpr mode_t FILE_MODE = S_IFREG | 0444;
// The unit of st_blocks.
constexpr std::uint64_t STAT_BLOCK_SIZE = 512;

// The type is the top byte of the id: 0x30000000 gives 0x30.
std::uint8_t type_of(std::uint32_t id) noexcept { return static_cast<std::uint8_t>(id >> 24); }

}  // namespace

MountTree MountTree::of_archive(const DatDatabase& database, FileLayout layout,
                                const struct stat& base) {
  std::vector<TreeFile> files;
  files.reserve(database.entries().size());
  for (const auto& [id, entry] : database.entries()) {
    files.push_back(TreeFile{.entry = entry, .size = entry.size, .size_read = true});
  }
  // The constructor and lookup need ascending ids, whatever order the index is walked in.
  std::ranges::sort(files, {}, [](const TreeFile& file) { return file.entry.id; });
  for (TreeFile& file : files) {
    if (!file.entry.is_compressed()) continue;
    const auto declared = database.declared_plain_size(file.entry);
    // When the size cannot be read, the stored size set above stays in place, and the cleared flag
    // makes MountedArchive::read refuse the file with EIO.
    file.size_read = declared.has_value();
    if (declared) file.size = *declared;
  }
  return MountTree(std::move(files), layout, base);
}

MountTree::MountTree(std::vector<TreeFile> files, FileLayout layout, const struct stat& base)
    : files_(std::move(files)), layout_(layout), base_(base) {
  for (std::size_t index = 0; index < files_.size(); ++index) {
    total_size_ += files_[index].size;
    const std::uint8_t type = type_of(files_[index].entry.id);
    if (layout_ != FileLayout::Type) continue;
    // Sorted ids put files of one type next to each other, so comparing with the last folder is
    // enough. Ids 0x01000001, 0x01000002 and 0x30000000 give type 0x01 the range [0, 2) and type
    // 0x30 the range [2, 3).
    if (type_folders_.empty() || type_folders_.back().type != type) {
      type_folders_.push_back(TypeFolder{type, index, index});
    }
    type_folders_.back().end = index + 1;
  }
}

bool MountTree::contains(InodeNumber inode) const noexcept {
  return is_folder(inode) || is_file(inode);
}

bool MountTree::is_folder(InodeNumber inode) const noexcept {
  return inode == ROOT_INODE || type_folder(inode) != nullptr;
}

bool MountTree::is_file(InodeNumber inode) const noexcept {
  // The first comparison has to come first: the subtraction is unsigned and would wrap to a huge
  // number for a smaller inode.
  return inode >= FIRST_FILE_INODE && inode - FIRST_FILE_INODE < files_.size();
}

const TreeFile& MountTree::file(InodeNumber inode) const noexcept {
  return files_[file_index(inode)];
}

std::size_t MountTree::file_index(InodeNumber inode) const noexcept {
  return static_cast<std::size_t>(inode - FIRST_FILE_INODE);
}

std::string MountTree::path_of(InodeNumber inode) const {
  return relative_path(file(inode).entry.id, layout_);
}

const MountTree::TypeFolder* MountTree::type_folder(InodeNumber inode) const noexcept {
  // The bounds keep the difference within 0 to 255, so the cast below loses nothing. Inode 50 is
  // type 0x30, as 50 - 2 = 48.
  if (inode < FIRST_TYPE_FOLDER_INODE || inode >= FIRST_FILE_INODE) return nullptr;
  const auto type = static_cast<std::uint8_t>(inode - FIRST_TYPE_FOLDER_INODE);
  const auto found = std::ranges::lower_bound(type_folders_, type, {}, &TypeFolder::type);
  // In the flat layout the list is empty, so the result is null for every inode.
  return found != type_folders_.end() && found->type == type ? &*found : nullptr;
}

std::pair<std::size_t, std::size_t> MountTree::file_range(InodeNumber folder) const noexcept {
  if (folder == ROOT_INODE) {
    if (layout_ == FileLayout::Flat) return {0, files_.size()};
    // In the type layout the root has folders but no files directly in it.
    return {0, 0};
  }
  const TypeFolder* type = type_folder(folder);
  if (type == nullptr) return {0, 0};
  return {type->begin, type->end};
}

std::optional<InodeNumber> MountTree::lookup(InodeNumber parent, std::string_view name) const {
  if (parent == ROOT_INODE && layout_ == FileLayout::Type) {
    const auto type = type_of_folder_name(name);
    if (!type) return std::nullopt;
    const InodeNumber inode = FIRST_TYPE_FOLDER_INODE + *type;
    // A well-formed folder name is still not found when the archive has no file of that type.
    if (type_folder(inode) == nullptr) return std::nullopt;
    return inode;
  }
  const auto id = id_of_file_name(name);
  if (!id) return std::nullopt;
  // A parent that is not a folder yields the empty range, so the search below finds nothing in it.
  const auto [begin, end] = file_range(parent);
  const auto in_folder = std::span(files_).subspan(begin, end - begin);
  const auto found = std::ranges::lower_bound(in_folder, *id, {},
                                              [](const TreeFile& file) { return file.entry.id; });
  if (found == in_folder.end() || found->entry.id != *id) return std::nullopt;
  // The search position counts from the start of the folder, so begin is added to get back to a
  // position in files_. The third file of the archive, position 2, has inode 260 from whichever
  // layout it is reached.
  return FIRST_FILE_INODE + begin + static_cast<std::size_t>(found - in_folder.begin());
}

std::size_t MountTree::child_count(InodeNumber inode) const noexcept {
  if (inode == ROOT_INODE && layout_ == FileLayout::Type) return type_folders_.size();
  const auto [begin, end] = file_range(inode);
  return end - begin;
}

TreeChild MountTree::child(InodeNumber folder, std::size_t position) const {
  if (folder == ROOT_INODE && layout_ == FileLayout::Type) {
    // The type byte is shifted back to the top because the folder name is made from an id.
    const std::uint8_t type = type_folders_[position].type;
    return {type_folder_name(std::uint32_t{type} << 24), FIRST_TYPE_FOLDER_INODE + type};
  }
  // Nothing checks the position here, so callers must keep it below child_count.
  const std::size_t index = file_range(folder).first + position;
  return {file_name(files_[index].entry.id), FIRST_FILE_INODE + index};
}

struct stat MountTree::attributes(InodeNumber inode) const noexcept {
  struct stat attributes = base_;
  attributes.st_ino = inode;
  if (is_file(inode)) {
    const std::uint64_t size = file(inode).size;
    attributes.st_mode = FILE_MODE;
    attributes.st_nlink = 1;
    attributes.st_size = static_cast<off_t>(size);
    // Rounds up to whole units: 512 bytes take 1 block, 513 take 2 and an empty file takes 0. The
    // sum is done in 64 bits, so it cannot wrap for a size near 4 GiB.
    attributes.st_blocks = static_cast<blkcnt_t>((size + STAT_BLOCK_SIZE - 1) / STAT_BLOCK_SIZE);
    return attributes;
  }
  attributes.st_mode = FOLDER_MODE;
  // A folder's own name and "." link to it, and each subfolder's "..".
  const bool with_subfolders = inode == ROOT_INODE && layout_ == FileLayout::Type;
  attributes.st_nlink = 2 + (with_subfolders ? type_folders_.size() : 0);
  attributes.st_size = 0;
  attributes.st_blocks = 0;
  return attributes;
}

}  // namespace brackenmoor_dat::explorer
