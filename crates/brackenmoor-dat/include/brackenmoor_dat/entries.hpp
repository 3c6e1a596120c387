// Entries: the file index of an open archive, from file id to directory entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include <brackenmoor_dat/dat_file_entry.hpp>
#include <brackenmoor_dat/entry_array.hpp>
#include <brackenmoor_dat/export.hpp>

namespace brackenmoor_dat {

// A map from file id to DatFileEntry. Iterates as (id, entry) pairs in the
// order the ids were first met; the map type is an implementation detail.
// Lookups take expected constant time whatever the ids: the table's hash is
// keyed by random numbers drawn once per process, so no set of ids chosen in
// advance crowds it.
class BRACKENMOOR_DAT_EXPORT Entries {
 public:
  using value_type = std::pair<std::uint32_t, DatFileEntry>;

  // Walks the index in order; each element is the id and a reference to its
  // entry, which stays valid as long as the index.
  class const_iterator {
   public:
    using iterator_concept = std::forward_iterator_tag;
    using iterator_category = std::input_iterator_tag;
    using value_type = Entries::value_type;
    using reference = std::pair<std::uint32_t, const DatFileEntry&>;
    using difference_type = std::ptrdiff_t;

    const_iterator() = default;
    explicit const_iterator(const DatFileEntry* entry) noexcept : entry_(entry) {}

    reference operator*() const noexcept { return {entry_->id, *entry_}; }
    const_iterator& operator++() noexcept {
      ++entry_;
      return *this;
    }
    const_iterator operator++(int) noexcept { return const_iterator(entry_++); }
    friend bool operator==(const_iterator, const_iterator) = default;

   private:
    const DatFileEntry* entry_ = nullptr;
  };

  // An empty index.
  Entries() = default;

  // The index of `met`, entries in the order a directory walk met them: each
  // id keeps the place where it was first met and the entry met last. Built
  // in place, its table sized once from the count of entries. Throws
  // std::bad_alloc when memory runs out or there are more than 2^31 entries.
  explicit Entries(EntryArray met);

  // The entry stored under `id`, or nullptr when there is none.
  const DatFileEntry* find(std::uint32_t id) const noexcept;

  std::size_t size() const noexcept { return items_.size(); }
  bool empty() const noexcept { return items_.size() == 0; }
  const_iterator begin() const noexcept { return const_iterator(items_.data()); }
  const_iterator end() const noexcept { return const_iterator(items_.data() + items_.size()); }

 private:
  // The slot where the search for `id` starts. Only called on a table with slots.
  std::size_t home_slot(std::uint32_t id) const noexcept;

  // The slot that holds the position of `id`, or the empty slot where the
  // search for it ended. Only called on a table with slots.
  std::size_t find_slot(std::uint32_t id) const noexcept;

  // The entries, in the order their ids were first met.
  EntryArray items_;
  // Open addressing with linear probing: each slot holds a position in items_
  // or is empty. At least twice as many slots as ids, so at most half in use.
  std::vector<std::uint32_t> slots_;
};

}  // namespace brackenmoor_dat
