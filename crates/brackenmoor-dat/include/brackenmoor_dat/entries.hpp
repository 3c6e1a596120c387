/// \file
/// Entries: the file index of an open archive, from file id to directory entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include <brackenmoor_dat/dat_file_entry.hpp>
#include <brackenmoor_dat/export.hpp>

namespace brackenmoor_dat {

class EntryArray;

/// A map from file id to DatFileEntry, read-only: an open archive builds it
/// once, when it loads its directory. Iterates as (id, entry) pairs in the
/// order the ids were first met; the map type is an implementation detail.
/// Lookups take expected constant time whatever the ids: the table's hash is
/// keyed by random numbers drawn once per process, so no set of ids chosen in
/// advance crowds it.
class BRACKENMOOR_DAT_EXPORT Entries {
 public:
  /// What the index holds for each file: its id and its entry.
  using value_type = std::pair<std::uint32_t, DatFileEntry>;

  /// Walks the index in order; each element is the id and a reference to its
  /// entry, which stays valid as long as the index.
  class const_iterator {
   public:
    using iterator_concept = std::forward_iterator_tag;  ///< A forward iterator...
    using iterator_category = std::input_iterator_tag;   ///< ...whose elements are values.
    using value_type = Entries::value_type;              ///< An id and a copy of its entry.
    /// An id and a reference to its entry in the index.
    using reference = std::pair<std::uint32_t, const DatFileEntry&>;
    using difference_type = std::ptrdiff_t;  ///< Distance between two iterators.

    /// An iterator that points at nothing.
    const_iterator() = default;

    /// The id and entry at this position.
    reference operator*() const noexcept { return {entry_->id, *entry_}; }
    /// Moves to the next entry.
    const_iterator& operator++() noexcept {
      ++entry_;
      return *this;
    }
    /// Moves to the next entry, returning the position before.
    const_iterator operator++(int) noexcept { return const_iterator(entry_++); }
    /// Equal when they point at the same entry.
    friend bool operator==(const_iterator, const_iterator) = default;

   private:
    friend class Entries;
    explicit const_iterator(const DatFileEntry* entry) noexcept : entry_(entry) {}

    const DatFileEntry* entry_ = nullptr;
  };

  /// An empty index.
  Entries() = default;

  /// Takes the index of `other`, leaving `other` empty.
  Entries(Entries&& other) noexcept;
  /// Takes the index of `other`, leaving `other` empty.
  Entries& operator=(Entries&& other) noexcept;
  Entries(const Entries&) = delete;
  Entries& operator=(const Entries&) = delete;
  ~Entries();

  /// The entry stored under `id`, or nullptr when there is none.
  const DatFileEntry* find(std::uint32_t id) const noexcept;

  /// The number of files (distinct ids) in the index.
  std::size_t size() const noexcept { return size_; }
  /// True when the index holds no file.
  bool empty() const noexcept { return size_ == 0; }
  /// The first (id, entry) pair, in the order the ids were first met.
  const_iterator begin() const noexcept { return const_iterator(items_); }
  /// The position after the last pair.
  const_iterator end() const noexcept { return const_iterator(items_ + size_); }

 private:
  // Built only by the library, from the entries its directory walk met.
  friend Entries index_entries(EntryArray met);
  friend Entries index_entries(EntryArray met, std::vector<std::uint32_t> ranks);
  // From `met`, each id's entry the one met last, or, with `ranks` (one per
  // entry of `met`), the one of highest rank.
  Entries(EntryArray met, std::vector<std::uint32_t> ranks);

  // One slot of the table: an id and 1 + the position of its entry in
  // items_, or 0 when the slot is empty. The id is kept beside the position
  // so that a search compares ids without reaching into items_.
  struct Slot {
    std::uint32_t id;
    std::uint32_t position_after;
  };

  // Places the `count` entries of items_ in the table, moving each id's entry
  // to its place among the kept ids, and returns how many ids there are.
  // With `Ranked`, `ranks` ranks the entries (and is reordered with them).
  template <bool Ranked>
  std::size_t place_entries(std::size_t count, std::vector<std::uint32_t>& ranks) noexcept;

  // The slot that holds `id`, or the empty slot where the search for it
  // ended. Only called on a table with slots.
  std::size_t find_slot(std::uint32_t id) const noexcept;

  // The entries, in the order their ids were first met, and after them the
  // table: one block of memory of the index's own, whose length and source
  // block_length_and_source_ holds (nothing when the index is empty).
  DatFileEntry* items_ = nullptr;
  std::size_t size_ = 0;
  // Open addressing with linear probing over a power of two of slots, at
  // least one and a half times as many as ids, so at most two thirds in use.
  Slot* slots_ = nullptr;
  std::size_t slot_count_bits_ = 0;
  std::size_t block_length_and_source_ = 0;
};

}  // namespace brackenmoor_dat
