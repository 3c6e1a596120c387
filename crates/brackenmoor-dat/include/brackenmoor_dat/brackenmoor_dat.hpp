// The archive library: an open archive with its header and file index, and the
// retrieval of a file's bytes by id. Includes every public header of the library.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <vector>

#include <brackenmoor_dat/coding.hpp>
#include <brackenmoor_dat/dat_file_entry.hpp>
#include <brackenmoor_dat/dat_header.hpp>
#include <brackenmoor_dat/directory_node.hpp>
#include <brackenmoor_dat/entries.hpp>
#include <brackenmoor_dat/entry_array.hpp>
#include <brackenmoor_dat/error.hpp>
#include <brackenmoor_dat/export.hpp>
#include <brackenmoor_dat/file_descriptor.hpp>
#include <brackenmoor_dat/file_type/combat_maneuver_table.hpp>
#include <brackenmoor_dat/formatting.hpp>
#include <brackenmoor_dat/io_error.hpp>
#include <brackenmoor_dat/read_error.hpp>
#include <brackenmoor_dat/read_only_file.hpp>
#include <brackenmoor_dat/record_reader.hpp>
#include <brackenmoor_dat/utils.hpp>
#include <brackenmoor_dat/version.hpp>

namespace brackenmoor_dat {

class BulkReader;
class ChainEnds;
struct ChainLayout;

// An open archive: its header, its complete file index and the open file.
// Move-only; destroying it closes the file. Reads after opening are positioned
// reads, so the const operations are safe from several threads at once.
class BRACKENMOOR_DAT_EXPORT DatDatabase {
 public:
  // Opens the archive at `path` read-only, decodes the header at byte 320 and
  // loads the whole directory into the index. Fails with PathError (open),
  // Io (seek, read), BinRead (header, entry), Corruption (a directory that
  // loops or fans out beyond what the file could hold, a block chain that
  // never ends) or Other (memory exhausted).
  static std::expected<DatDatabase, DatError> open(const std::filesystem::path& path);

  DatDatabase(DatDatabase&&) noexcept;
  DatDatabase& operator=(DatDatabase&&) noexcept;
  DatDatabase(const DatDatabase&) = delete;
  DatDatabase& operator=(const DatDatabase&) = delete;
  ~DatDatabase();

  // The bytes of file `id`, LRS-decompressed when its entry is flagged
  // compressed. NotFound when the id is not in the index.
  std::expected<std::vector<std::uint8_t>, DatError> get_file(std::uint32_t id) const;

  // get_file for callers that must not take damaged output for the file: a
  // compressed file goes through utils::decompress_lrs_checked, so a stream
  // that falls short of its declared size is DecompressionFailed.
  std::expected<std::vector<std::uint8_t>, DatError> get_file_checked(std::uint32_t id) const;

  // Exactly `size` bytes gathered from the block chain whose first block is at
  // `offset`: each block is a 4-byte link (0: last block) and a payload of
  // block_size - 4 bytes; the last block supplies everything still missing.
  // With a block size of 4 (no payload) the archive remembers where the
  // chains it has walked end, so chains shared by many files are walked once.
  std::expected<std::vector<std::uint8_t>, DatError> read_file_data(std::uint32_t offset,
                                                                    std::uint32_t size) const;

  const DatHeader& header() const noexcept { return header_; }
  const Entries& entries() const noexcept { return entries_; }

 private:
  // The bulk reader walks chains with this archive's layout and file.
  friend class BulkReader;

  DatDatabase(DatHeader header, ReadOnlyFile file, std::uint64_t file_length);

  // Loads every node reachable from the header's root into the index.
  std::expected<void, DatError> read_directory();

  // Reads and decodes the node at `offset`, appending its entries to `met`.
  std::expected<DirectoryNode, DatError> read_node(std::uint32_t offset, EntryArray& met);

  // What a chain walk needs to know of this archive.
  ChainLayout chain_layout() const noexcept;

  // The file of `id` gathered from its chain and, when compressed, restored by
  // decompress_lrs_checked (`checked`) or decompress_lrs.
  std::expected<std::vector<std::uint8_t>, DatError> fetch_file(std::uint32_t id,
                                                                bool checked) const;

  // The file of `entry` from its `stored` bytes (or their read's error): when
  // the entry is flagged compressed, restored by decompress_lrs_checked
  // (`checked`) or decompress_lrs.
  static std::expected<std::vector<std::uint8_t>, DatError> decoded_file(
      const DatFileEntry& entry, std::expected<std::vector<std::uint8_t>, DatError> stored,
      bool checked);

  DatHeader header_;
  Entries entries_;
  ReadOnlyFile file_;
  std::uint64_t file_length_ = 0;
  // Present only when blocks have no payload (block size 4).
  std::unique_ptr<ChainEnds> chain_ends_;
};

}  // namespace brackenmoor_dat

// The bulk reader and the reading of the combat maneuver table are built on
// DatDatabase, so their headers come after it.
#include <brackenmoor_dat/bulk_reader.hpp>
#include <brackenmoor_dat/file_type/combat_maneuver_table_file.hpp>
