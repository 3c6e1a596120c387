/*
 * Sorts pointers to the archive's entries by id once, on first use, and copies the ids out of that
 * order.
 */
#include "open_archive.hpp"

#include <algorithm>

namespace brackenmoor_dat::python {

std::span<const DatFileEntry* const> OpenArchive::entries_by_id() const {
  std::call_once(sorting_, [this] {
    // Reserving first means push_back cannot throw, so a retry after a failed allocation starts
    // empty.
    by_id_.reserve(database_.entries().size());
    for (const auto& [id, entry] : database_.entries()) by_id_.push_back(&entry);
    std::ranges::sort(by_id_, {}, &DatFileEntry::id);
  });
  return by_id_;
}

std::vector<std::uint32_t> OpenArchive::ids() const {
  const auto entries = entries_by_id();
  std::vector<std::uint32_t> ids;
  ids.reserve(entries.size());
  for (const DatFileEntry* entry : entries) ids.push_back(entry->id);
  return ids;
}

}  // namespace brackenmoor_dat::python
