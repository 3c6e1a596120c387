#include <brackenmoor_dat/entries.hpp>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <new>
#include <utility>

#include "entry_array.hpp"
#include "large_block.hpp"
#include "tabulation_hash.hpp"

namespace brackenmoor_dat {
namespace {

// The most ids the index holds: positions stay within 31 bits and the slot
// count, at most 2^32, within reach of a 32-bit hash.
constexpr std::size_t MAXIMUM_IDS = std::size_t{1} << 31;
// How many entries ahead of the one being placed the build hashes an id and
// fetches its slot.
constexpr std::size_t PREFETCH_DISTANCE = 8;
// Alignment of the table after the entries: a cache line.
constexpr std::size_t TABLE_ALIGNMENT = 64;

}  // namespace

Entries::Entries(Entries&& other) noexcept
    : items_(std::exchange(other.items_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      slots_(std::exchange(other.slots_, nullptr)),
      slot_count_bits_(std::exchange(other.slot_count_bits_, 0)),
      block_length_and_source_(std::exchange(other.block_length_and_source_, 0)) {}

Entries& Entries::operator=(Entries&& other) noexcept {
  if (this != &other) {
    Entries dropped(std::move(*this));
    items_ = std::exchange(other.items_, nullptr);
    size_ = std::exchange(other.size_, 0);
    slots_ = std::exchange(other.slots_, nullptr);
    slot_count_bits_ = std::exchange(other.slot_count_bits_, 0);
    block_length_and_source_ = std::exchange(other.block_length_and_source_, 0);
  }
  return *this;
}

Entries::~Entries() {
  const LargeBlock block = LargeBlock::adopt(
      LargeBlock::Parts{reinterpret_cast<std::byte*>(items_), block_length_and_source_});
}

Entries index_entries(EntryArray met) { return Entries(std::move(met), {}); }

Entries index_entries(EntryArray met, std::vector<std::uint32_t> ranks) {
  return Entries(std::move(met), std::move(ranks));
}

Entries::Entries(EntryArray met, std::vector<std::uint32_t> ranks) {
  const std::size_t count = met.size();
  if (count == 0) return;
  if (count > MAXIMUM_IDS) throw std::bad_alloc();
  // The table goes after the entries, in the same block: the part of a huge
  // page that the entries leave free holds its start, and its slots, never
  // written before, are empty (zero).
  // At least one slot stays empty, so that every search ends.
  const std::size_t slot_count = std::bit_ceil(count + count / 2 + 1);
  const std::size_t table_start =
      (count * sizeof(DatFileEntry) + TABLE_ALIGNMENT - 1) / TABLE_ALIGNMENT * TABLE_ALIGNMENT;
  const std::size_t block_end = table_start + slot_count * sizeof(Slot);
  LargeBlock block = met.release();
  block.reserve(block_end, count * sizeof(DatFileEntry));
  block.ends_at(block_end);
  const LargeBlock::Parts parts = block.release();
  items_ = reinterpret_cast<DatFileEntry*>(parts.data);
  block_length_and_source_ = parts.length_and_source;
  slots_ = reinterpret_cast<Slot*>(parts.data + table_start);
  slot_count_bits_ = static_cast<std::size_t>(std::countr_zero(slot_count));

  size_ = ranks.empty() ? place_entries<false>(count, ranks) : place_entries<true>(count, ranks);
}

template <bool Ranked>
std::size_t Entries::place_entries(std::size_t count, std::vector<std::uint32_t>& ranks) noexcept {
  // Moves each id's first entry down to its place among the kept ids, and
  // lets a later entry of the id replace it there: every later one, or, when
  // ranked, one of higher rank, whose rank then moves down with it. Slots lie
  // scattered over a table larger than the caches: each id is hashed ahead of
  // time and its slot fetched, so that the waits for memory overlap.
  const TabulationHash& hash = process_hash();
  const std::size_t bits = slot_count_bits_;
  const std::size_t mask = (std::size_t{1} << bits) - 1;
  DatFileEntry* const entries = items_;
  Slot* const slots = slots_;
  std::size_t homes[PREFETCH_DISTANCE];
  const auto look_ahead = [&](std::size_t position) {
    const std::size_t home = hash.home_slot(entries[position].id, bits);
    homes[position % PREFETCH_DISTANCE] = home;
    __builtin_prefetch(&slots[home]);
  };
  for (std::size_t position = 0; position < std::min(count, PREFETCH_DISTANCE); ++position) {
    look_ahead(position);
  }
  std::size_t kept = 0;
  for (std::size_t position = 0; position < count; ++position) {
    std::size_t slot = homes[position % PREFETCH_DISTANCE];
    if (position + PREFETCH_DISTANCE < count) look_ahead(position + PREFETCH_DISTANCE);
    const DatFileEntry entry = entries[position];
    while (slots[slot].position_after != 0 && slots[slot].id != entry.id) slot = (slot + 1) & mask;
    Slot& found = slots[slot];
    if (found.position_after == 0) {
      found = Slot{entry.id, static_cast<std::uint32_t>(++kept)};
    } else if constexpr (Ranked) {
      if (ranks[position] < ranks[found.position_after - 1]) continue;
    }
    entries[found.position_after - 1] = entry;
    if constexpr (Ranked) ranks[found.position_after - 1] = ranks[position];
  }
  return kept;
}

std::size_t Entries::find_slot(std::uint32_t id) const noexcept {
  const std::size_t mask = (std::size_t{1} << slot_count_bits_) - 1;
  std::size_t slot = process_hash().home_slot(id, slot_count_bits_);
  while (slots_[slot].position_after != 0 && slots_[slot].id != id) slot = (slot + 1) & mask;
  return slot;
}

const DatFileEntry* Entries::find(std::uint32_t id) const noexcept {
  if (slots_ == nullptr) return nullptr;
  const std::uint32_t position_after = slots_[find_slot(id)].position_after;
  return position_after == 0 ? nullptr : items_ + position_after - 1;
}

}  // namespace brackenmoor_dat
