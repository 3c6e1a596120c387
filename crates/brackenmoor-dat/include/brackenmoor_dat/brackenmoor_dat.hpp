// The archive library: an open archive with its header and file index, and the
// retrieval of a file's bytes by id. Includes every public header of the library.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <vector>

#include <brackenmoor_dat/coding.hpp>
#include <brackenmoor_dat/dat_file_entry.hpp>
#include <brackenmoor_dat/dat_header.hpp>
#include <brackenmoor_dat/directory_node.hpp>
#include <brackenmoor_dat/entries.hpp>
#include <brackenmoor_dat/error.hpp>
#include <brackenmoor_dat/export.hpp>
#include <brackenmoor_dat/file_type/combat_maneuver_table.hpp>
#include <brackenmoor_dat/formatting.hpp>
#include <brackenmoor_dat/io_error.hpp>
#include <brackenmoor_dat/read_error.hpp>
#include <brackenmoor_dat/read_only_file.hpp>
#include <brackenmoor_dat/record_reader.hpp>
#include <brackenmoor_dat/utils.hpp>
#include <brackenmoor_dat/version.hpp>

namespace brackenmoor_dat {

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

  DatDatabase(DatDatabase&&) noexcept = default;
  DatDatabase& operator=(DatDatabase&&) noexcept = default;
  DatDatabase(const DatDatabase&) = delete;
  DatDatabase& operator=(const DatDatabase&) = delete;
  ~DatDatabase() = default;

  // The bytes of file `id`, LRS-decompressed when its entry is flagged
  // compressed. NotFound when the id is not in the index.
  std::expected<std::vector<std::uint8_t>, DatError> get_file(std::uint32_t id) const;

  // Exactly `size` bytes gathered from the block chain whose first block is at
  // `offset`: each block is a 4-byte link (0: last block) and a payload of
  // block_size - 4 bytes; the last block supplies everything still missing.
  std::expected<std::vector<std::uint8_t>, DatError> read_file_data(std::uint32_t offset,
                                                                    std::uint32_t size) const;

  const DatHeader& header() const noexcept { return header_; }
  const Entries& entries() const noexcept { return entries_; }

 private:
  DatDatabase(DatHeader header, ReadOnlyFile file, std::uint64_t file_length) noexcept;

  // Loads every node reachable from the header's root into the index.
  std::expected<void, DatError> read_directory();

  // Reads and decodes the node at `offset`, inserting its entries into the index.
  std::expected<DirectoryNode, DatError> read_node(std::uint32_t offset);

  std::expected<std::vector<std::uint8_t>, DatError> gather_chain(std::uint32_t offset,
                                                                  std::uint32_t size) const;

  DatHeader header_;
  Entries entries_;
  ReadOnlyFile file_;
  std::uint64_t file_length_ = 0;
};

}  // namespace brackenmoor_dat
