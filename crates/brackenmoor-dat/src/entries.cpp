#include <brackenmoor_dat/entries.hpp>

#include <cstdint>
#include <limits>
#include <new>
#include <utility>

#include <brackenmoor_dat/internal/entry_array.hpp>

#include "tabulation_hash.hpp"

namespace brackenmoor_dat {
namespace {

// The position of a slot that holds no id.
constexpr std::uint32_t EMPTY_SLOT = std::numeric_limits<std::uint32_t>::max();
// The most ids the index holds: positions stay below EMPTY_SLOT and the slot
// count, twice the ids, within 32 bits.
constexpr std::size_t MAXIMUM_IDS = std::size_t{1} << 31;
// How many entries ahead of the one being placed the build fetches the slot.
constexpr std::size_t PREFETCH_DISTANCE = 8;

}  // namespace

Entries::Entries(Entries&& other) noexcept
    : items_(std::move(other.items_)),
      size_(std::exchange(other.size_, 0)),
      slots_(std::move(other.slots_)) {}

Entries& Entries::operator=(Entries&& other) noexcept {
  items_ = std::move(other.items_);
  size_ = std::exchange(other.size_, 0);
  slots_ = std::move(other.slots_);
  return *this;
}

Entries::~Entries() = default;

Entries index_entries(EntryArray met) { return Entries(std::move(met), {}); }

Entries index_entries(EntryArray met, std::vector<std::uint32_t> ranks) {
  return Entries(std::move(met), std::move(ranks));
}

Entries::Entries(EntryArray met, std::vector<std::uint32_t> ranks) {
  const std::size_t count = met.size();
  items_.reset(met.release());
  size_ = count;
  if (count == 0) return;
  if (count > MAXIMUM_IDS) throw std::bad_alloc();
  slots_.assign(count * 2, Slot{0, EMPTY_SLOT});
  // Moves each id's first entry down to its place among the kept ids, and
  // lets a later entry of the id replace it there: every later one, or, when
  // ranked, one of higher rank, whose rank then moves down with it.
  const bool ranked = !ranks.empty();
  DatFileEntry* const entries = items_.get();
  std::size_t kept = 0;
  for (std::size_t position = 0; position < count; ++position) {
    // The slots lie scattered over a table larger than the caches: asking for
    // a later entry's slot ahead of time overlaps the waits for memory.
    if (position + PREFETCH_DISTANCE < count) {
      __builtin_prefetch(&slots_[home_slot(entries[position + PREFETCH_DISTANCE].id)]);
    }
    const DatFileEntry entry = entries[position];
    Slot& slot = slots_[find_slot(entry.id)];
    if (slot.position == EMPTY_SLOT) {
      slot = Slot{entry.id, static_cast<std::uint32_t>(kept++)};
    } else if (ranked && ranks[position] < ranks[slot.position]) {
      continue;
    }
    entries[slot.position] = entry;
    if (ranked) ranks[slot.position] = ranks[position];
  }
  size_ = kept;
}

std::size_t Entries::home_slot(std::uint32_t id) const noexcept {
  // The hash, scaled to the slot count.
  return static_cast<std::size_t>((std::uint64_t{process_hash()(id)} * slots_.size()) >> 32);
}

std::size_t Entries::find_slot(std::uint32_t id) const noexcept {
  const std::size_t count = slots_.size();
  std::size_t slot = home_slot(id);
  while (slots_[slot].position != EMPTY_SLOT && slots_[slot].id != id) {
    if (++slot == count) slot = 0;
  }
  return slot;
}

const DatFileEntry* Entries::find(std::uint32_t id) const noexcept {
  if (slots_.empty()) return nullptr;
  const std::uint32_t position = slots_[find_slot(id)].position;
  return position == EMPTY_SLOT ? nullptr : items_.get() + position;
}

}  // namespace brackenmoor_dat
