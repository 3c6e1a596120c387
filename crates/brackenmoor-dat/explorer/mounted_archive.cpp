/*
 * Answers a read of an inode at an offset with bytes or an error number. It rejects what is not a
 * file, then asks the cache for the file's decoded bytes or block list, which make() builds when
 * the cache calls it. Decoded bytes are handed out as a view that shares ownership with the cache,
 * while a plain file's bytes are read into the caller's buffer. Failures of the archive go through
 * report() and come back as EIO.
 */
#include "mounted_archive.hpp"

#include <cerrno>

#include <algorithm>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "help_text.hpp"

namespace brackenmoor_dat::explorer {

// The parameter tree has been moved from by the time reported_ is sized, so the count comes from
// tree_, which must stay declared before it.
MountedArchive::MountedArchive(DatDatabase database, MountTree tree, std::uint64_t cache_bytes,
                               std::size_t readers, Log log)
    : database_(std::move(database)),
      tree_(std::move(tree)),
      cache_(cache_bytes, readers),
      log_(std::move(log)),
      reported_(tree_.files().size()) {}

void MountedArchive::report(InodeNumber inode, const DatError& error) {
  // The exchange sets the flag and returns its old value in one step, so of several threads
  // failing on the same file exactly one sees false and logs.
  if (reported_[tree_.file_index(inode)].exchange(true)) return;
  log_(fmt::format("{}: reading {}: {}", PROGRAM_NAME, tree_.path_of(inode), error.message()));
}

std::expected<CachedFile, DatError> MountedArchive::make(const TreeFile& file) const {
  const DatFileEntry& entry = file.entry;
  if (entry.is_compressed()) {
    auto decoded = database_.get_file_checked(entry.id);
    if (!decoded) return std::unexpected(std::move(decoded).error());
    return CachedFile(std::in_place_type<DecodedBytes>, std::move(*decoded));
  }
  auto blocks = database_.list_blocks(entry.offset, entry.size);
  if (!blocks) return std::unexpected(std::move(blocks).error());
  // Kept at the cost of its offsets alone.
  blocks->data_offsets.shrink_to_fit();
  return CachedFile(std::in_place_type<BlockList>, std::move(*blocks));
}

std::expected<MountedArchive::FileBytes, int> MountedArchive::read(
    InodeNumber inode, std::uint64_t offset, std::size_t size, std::vector<std::uint8_t>& buffer) {
  if (tree_.is_folder(inode)) return std::unexpected(EISDIR);
  if (!tree_.is_file(inode)) return std::unexpected(ENOENT);
  const TreeFile& file = tree_.file(inode);
  if (file.entry.is_compressed() && !file.size_read) {
    // The same read again, for its error (a read that now succeeds comes
    // too late: the size the file shows was not read).
    const auto declared = database_.declared_plain_size(file.entry);
    report(inode, declared ? DatError(DatError::Other{"its size could not be read when mounted"})
                           : declared.error());
    return std::unexpected(EIO);
  }
  auto kept = cache_.get(tree_.file_index(inode), [&] { return make(file); });
  if (!kept) {
    report(inode, kept.error());
    return std::unexpected(EIO);
  }
  if (const auto* decoded = std::get_if<DecodedBytes>(kept->get())) {
    const std::span<const std::uint8_t> bytes(*decoded);
    if (offset >= bytes.size()) return FileBytes{};
    // The count is limited by what is left after the offset, which avoids adding offset and size.
    // Moving the pointer into the result keeps the bytes alive even if the cache drops the file
    // meanwhile.
    return FileBytes{bytes.subspan(offset, std::min<std::uint64_t>(size, bytes.size() - offset)),
                     std::move(*kept)};
  }
  const BlockList& blocks = std::get<BlockList>(**kept);
  if (offset >= blocks.size) return FileBytes{};
  const std::size_t count = std::min<std::uint64_t>(size, blocks.size - offset);
  // The buffer grows but does not shrink, so it may hold older bytes beyond those of this read.
  if (buffer.size() < count) buffer.resize(count);
  const auto read = database_.read_blocks(blocks, static_cast<std::uint32_t>(offset),
                                          std::span(buffer).first(count));
  if (!read) {
    report(inode, read.error());
    return std::unexpected(EIO);
  }
  // The view covers just the bytes read and lasts until the buffer is next used. Nothing in the
  // cache backs it, hence the null pointer.
  return FileBytes{std::span<const std::uint8_t>(buffer).first(*read), nullptr};
}

}  // namespace brackenmoor_dat::explorer
