/// \file
/// DatDatabase: an open archive, with its header and file index, and the
/// retrieval of a file's bytes by id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include <brackenmoor_dat/block_list.hpp>
#include <brackenmoor_dat/dat_file_entry.hpp>
#include <brackenmoor_dat/dat_header.hpp>
#include <brackenmoor_dat/entries.hpp>
#include <brackenmoor_dat/error.hpp>
#include <brackenmoor_dat/export.hpp>
#include <brackenmoor_dat/read_only_file.hpp>

namespace brackenmoor_dat {

class ArchiveChains;

/// An open archive: its header, its complete file index and the open file.
/// Move-only; destroying it closes the file. An archive moved from is empty:
/// it has no entries, and read_file_data fails there with Io. Reads after
/// opening are positioned reads, so the const operations are safe from
/// several threads at once.
///
/// No operation prints or aborts on a damaged archive: each returns its result
/// or one DatError, of the variants its contract names, and leaves the archive
/// as it was, so later calls work normally. An Io error at the end of the file
/// carries the text "failed to fill whole buffer".
class BRACKENMOOR_DAT_EXPORT DatDatabase {
 public:
  /// Opens the archive at `path` read-only, decodes the header at byte 320 and
  /// loads the whole directory into the index. The index is that of a walk
  /// that loads a node each time a branch reaches it (a node's entries, then
  /// its children in slot order, the entry met last kept for an id), but each
  /// distinct node is read once, so time and memory grow with the distinct
  /// nodes however often branches share them. Fails with PathError (open),
  /// Io (seek, read), BinRead (header, entry), Corruption (a branch back to a
  /// node on the path from the root, more distinct nodes than the file could
  /// hold, a block chain that never ends) or Other (memory exhausted); the
  /// error is the first that walk meets.
  static std::expected<DatDatabase, DatError> open(const std::filesystem::path& path);

  /// Takes over the open archive of `other`, which is left empty.
  DatDatabase(DatDatabase&&) noexcept;
  /// Closes this archive and takes over that of `other`, which is left empty.
  DatDatabase& operator=(DatDatabase&&) noexcept;
  DatDatabase(const DatDatabase&) = delete;
  DatDatabase& operator=(const DatDatabase&) = delete;
  ~DatDatabase();

  /// The bytes of file `id`, LRS-decompressed (utils::decompress_lrs) when its
  /// entry is flagged compressed, whatever length that gives. Fails with
  /// NotFound (the id is not in the index), Io (a read fails, or the chain
  /// runs past the end of the file), Corruption (a chain of blocks without
  /// payload that never ends) or Other (memory exhausted); never with
  /// DecompressionFailed.
  std::expected<std::vector<std::uint8_t>, DatError> get_file(std::uint32_t id) const;

  /// get_file for callers that must not take damaged output for the file: a
  /// compressed file goes through utils::decompress_lrs_checked. Fails with
  /// the errors of get_file (NotFound, Io, Corruption, Other) and with
  /// DecompressionFailed when a compressed stream falls short of its declared size.
  std::expected<std::vector<std::uint8_t>, DatError> get_file_checked(std::uint32_t id) const;

  /// Exactly `size` bytes gathered from the block chain whose first block is at
  /// `offset`: each block is a 4-byte link (0: last block) and a payload of
  /// block_size - 4 bytes; the last block supplies everything still missing.
  /// With a block size of 4 (no payload) the archive remembers where the
  /// chains it has walked end, so chains shared by many files are walked once.
  /// Size 0 reads nothing. Fails with Io (a read fails, or the chain runs
  /// past the end of the file, which a size beyond the file's length always
  /// does), Corruption (a chain of blocks without payload that never ends) or
  /// Other (memory exhausted).
  std::expected<std::vector<std::uint8_t>, DatError> read_file_data(std::uint32_t offset,
                                                                    std::uint32_t size) const;

  /// Where the bytes that read_file_data(offset, size) gathers lie: the
  /// blocks of the chain whose first block is at `offset` that give its first
  /// `size` bytes, found by the same walk, with the same limits and errors,
  /// but reading only the links. Each block's data is checked to lie within
  /// the file as it was when opened, where read_file_data would read it. Size
  /// 0 lists no block and reads nothing. The list takes one 4-byte offset per
  /// block, as many bytes as the links read. Fails with Io (a read fails, or
  /// the chain's links or data run past the end of the file, which a size
  /// beyond the file's length always does), Corruption (a chain of blocks
  /// without payload that never ends) or Other (memory exhausted).
  std::expected<BlockList, DatError> list_blocks(std::uint32_t offset, std::uint32_t size) const;

  /// Reads the chain's bytes that `blocks` (made by list_blocks of this
  /// archive) lists, from byte `position` of the chain, into `into`: as many
  /// as `into` holds, or fewer when the chain ends first (none from `position`
  /// blocks.size or beyond). Gives the count read. The bytes are those that
  /// read_file_data gives at the same positions. Blocks that follow each other
  /// in the file are read together, so a call makes at most one positioned
  /// read per block it touches. Fails with Io (a read fails, or the file has
  /// become shorter than the blocks) or Other (`blocks` is not a list a chain
  /// walk can make: no block for its bytes, more looping blocks than listed,
  /// a loop of blocks without payload).
  std::expected<std::size_t, DatError> read_blocks(const BlockList& blocks, std::uint32_t position,
                                                   std::span<std::uint8_t> into) const;

  /// The plain size of the file of `entry`, without decompressing it: its
  /// stored size when it is stored plain; when compressed, the size its LRS
  /// stream declares (utils::lrs_declared_size, one read of the chain's first
  /// 4 bytes), or the stored size when the stream is too short to declare one
  /// (decompress_lrs then gives it back as stored). Fails with the errors of
  /// read_file_data: Io, Corruption or Other.
  std::expected<std::uint32_t, DatError> declared_plain_size(const DatFileEntry& entry) const;

  /// The header read at opening.
  const DatHeader& header() const noexcept { return header_; }
  /// The complete file index, from file id to directory entry.
  const Entries& entries() const noexcept { return entries_; }

  /// The archive's block chains as its readers share them (the file, the
  /// block layout and what the archive has learnt of its chains): the single
  /// reads and BulkReader read through them. ArchiveChains is internal to the
  /// library, and its definition is not installed, so outside the library
  /// this can only be passed along. Not for an archive moved from.
  const ArchiveChains& chains() const noexcept { return *chains_; }

 private:
  DatDatabase(DatHeader header, ReadOnlyFile file, std::uint64_t file_length);

  // Loads every node reachable from the header's root into the index.
  std::expected<void, DatError> read_directory();

  // The file of `id` gathered from its chain and, when compressed, restored by
  // decompress_lrs_checked (`checked`) or decompress_lrs.
  std::expected<std::vector<std::uint8_t>, DatError> fetch_file(std::uint32_t id,
                                                                bool checked) const;

  DatHeader header_;
  Entries entries_;
  // Null only in an archive moved from.
  std::unique_ptr<ArchiveChains> chains_;
};

}  // namespace brackenmoor_dat
