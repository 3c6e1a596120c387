// Entries: the file index of an open archive, from file id to directory entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include <brackenmoor_dat/dat_file_entry.hpp>

namespace brackenmoor_dat {

// A map from file id to DatFileEntry. Iterates as (id, entry) pairs in no
// particular order; the map type is an implementation detail.
class Entries {
 private:
  using Map = std::unordered_map<std::uint32_t, DatFileEntry>;

 public:
  using const_iterator = Map::const_iterator;

  // The entry stored under `id`, or nullptr when there is none.
  const DatFileEntry* find(std::uint32_t id) const noexcept;

  // Stores `entry` under its id, replacing any entry already stored there.
  void insert_or_assign(const DatFileEntry& entry);

  std::size_t size() const noexcept { return map_.size(); }
  bool empty() const noexcept { return map_.empty(); }
  const_iterator begin() const noexcept { return map_.begin(); }
  const_iterator end() const noexcept { return map_.end(); }

 private:
  Map map_;
};

}  // namespace brackenmoor_dat
