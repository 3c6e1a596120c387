#include "mounted_archive.hpp"

#include <cerrno>

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "help_text.hpp"

namespace brackenmoor_dat::explorer {

MountedArchive::MountedArchive(DatDatabase database, MountTree tree, std::uint64_t cache_bytes,
                               Log log)
    : database_(std::move(database)),
      tree_(std::move(tree)),
      cache_(cache_bytes),
      log_(std::move(log)),
      reported_(tree_.files().size()) {}

void MountedArchive::report(InodeNumber inode, const DatError& error) {
  if (reported_[tree_.file_index(inode)].exchange(true)) return;
  log_(fmt::format("{}: reading {}: {}", PROGRAM_NAME, tree_.path_of(inode), error.message()));
}

std::expected<MountedArchive::OpenFile*, int> MountedArchive::open(InodeNumber inode) {
  if (tree_.is_folder(inode)) return std::unexpected(EISDIR);
  if (!tree_.is_file(inode)) return std::unexpected(ENOENT);
  auto opened = std::make_unique<OpenFile>();
  opened->inode = inode;
  opened->file = &tree_.file(inode);
  const DatFileEntry& entry = opened->file->entry;
  if (entry.is_compressed()) {
    if (!opened->file->size_read) {
      // The same read again, for its error (a read that now succeeds comes
      // too late: the size the file shows was not read).
      const auto declared = database_.declared_plain_size(entry);
      report(inode, declared ? DatError(DatError::Other{"its size could not be read when mounted"})
                             : declared.error());
      return std::unexpected(EIO);
    }
    return keep_open(std::move(opened));
  }
  auto blocks = database_.list_blocks(entry.offset, entry.size);
  if (!blocks) {
    report(inode, blocks.error());
    return std::unexpected(EIO);
  }
  opened->blocks = std::move(*blocks);
  return keep_open(std::move(opened));
}

MountedArchive::OpenFile* MountedArchive::keep_open(std::unique_ptr<OpenFile> file) {
  // Complete, and released so for the threads that will read it.
  { const std::unique_lock complete(file->use); }
  OpenFile* const handle = file.get();
  const std::lock_guard lock(open_files_mutex_);
  open_files_.emplace(handle, std::move(file));
  return handle;
}

void MountedArchive::close(OpenFile* file) {
  std::unique_ptr<OpenFile> closed;
  {
    const std::lock_guard lock(open_files_mutex_);
    const auto found = open_files_.find(file);
    // Not one of the files open (a handle the kernel made up): nothing to do.
    if (found == open_files_.end()) return;
    closed = std::move(found->second);
    open_files_.erase(found);
  }
  // The last reads of it done, and seen done, before it goes.
  { const std::unique_lock last(closed->use); }
}

std::expected<std::span<const std::uint8_t>, int> MountedArchive::read(
    OpenFile& file, std::uint64_t offset, std::size_t size, std::vector<std::uint8_t>& buffer) {
  const std::shared_lock in_use(file.use);
  if (file.file->entry.is_compressed()) return read_decoded(file, offset, size);
  const std::uint32_t file_size = file.blocks.size;
  if (offset >= file_size) return std::span<const std::uint8_t>();
  const std::size_t count = std::min<std::uint64_t>(size, file_size - offset);
  if (buffer.size() < count) buffer.resize(count);
  const auto read = database_.read_blocks(file.blocks, static_cast<std::uint32_t>(offset),
                                          std::span(buffer).first(count));
  if (!read) {
    report(file.inode, read.error());
    return std::unexpected(EIO);
  }
  return std::span<const std::uint8_t>(buffer).first(*read);
}

std::expected<std::span<const std::uint8_t>, int> MountedArchive::read_decoded(OpenFile& file,
                                                                               std::uint64_t offset,
                                                                               std::size_t size) {
  const std::lock_guard lock(file.mutex);
  if (file.decoded == nullptr && file.failure == 0) {
    const std::uint32_t id = file.file->entry.id;
    auto decoded =
        cache_.get(tree_.file_index(file.inode), [&] { return database_.get_file_checked(id); });
    if (decoded) {
      file.decoded = std::move(*decoded);
    } else {
      report(file.inode, decoded.error());
      file.failure = EIO;
    }
  }
  if (file.failure != 0) return std::unexpected(file.failure);
  const std::span<const std::uint8_t> bytes(*file.decoded);
  if (offset >= bytes.size()) return std::span<const std::uint8_t>();
  return bytes.subspan(offset, std::min<std::uint64_t>(size, bytes.size() - offset));
}

}  // namespace brackenmoor_dat::explorer
