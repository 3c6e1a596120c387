// OpenArchive: an archive opened from Python, shared by the Archive object that
// opened it and by the streams of its read_many calls, so that it stays open
// while any of them still reads.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <brackenmoor_dat/dat_database.hpp>
#include <brackenmoor_dat/dat_file_entry.hpp>

namespace brackenmoor_dat::python {

// The text of the ValueError that every use of a closed archive raises.
inline constexpr std::string_view CLOSED_ARCHIVE_TEXT = "I/O operation on a closed archive";

// The open archive and, made on first use, its entries in id order.
class OpenArchive {
 public:
  explicit OpenArchive(DatDatabase database) noexcept : database_(std::move(database)) {}

  OpenArchive(const OpenArchive&) = delete;
  OpenArchive& operator=(const OpenArchive&) = delete;

  // The archive, whose const operations are safe from several threads at once.
  const DatDatabase& database() const noexcept { return database_; }

  // Every entry of the index, in ascending id order; sorted on the first call
  // (safe from several threads). The entries are those of database().
  std::span<const DatFileEntry* const> entries_by_id() const;

  // The ids of entries_by_id(), in the same order.
  std::vector<std::uint32_t> ids() const;

 private:
  DatDatabase database_;
  mutable std::once_flag sorting_;
  mutable std::vector<const DatFileEntry*> by_id_;
};

}  // namespace brackenmoor_dat::python
