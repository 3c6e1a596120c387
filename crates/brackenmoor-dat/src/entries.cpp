#include <brackenmoor_dat/entries.hpp>

#include <bit>
#include <cstdint>
#include <limits>
#include <new>

namespace brackenmoor_dat {
namespace {

// The position of a slot that holds no id.
constexpr std::uint32_t EMPTY_SLOT = std::numeric_limits<std::uint32_t>::max();
// The most ids the index holds: a table of 2^32 slots, half of them in use.
constexpr std::size_t MAXIMUM_IDS = std::size_t{1} << 31;
// Slots in the first table; it doubles whenever more than half would be in use.
constexpr std::size_t FIRST_SLOT_COUNT = 64;

// Multiplies by 2^32 divided by the golden ratio; the top bits of the product
// pick the home slot. Ids numbered in runs land far apart, yet consecutive
// ids keep to a few regions of the table that advance slowly, which the cache
// rewards when a directory is loaded in nearly ascending order.
constexpr std::uint32_t GOLDEN_MULTIPLIER = 0x9E3779B9U;

}  // namespace

std::size_t Entries::home_slot(std::uint32_t id) const noexcept {
  // Only called on a non-empty table, whose shift is below 32.
  return (id * GOLDEN_MULTIPLIER) >> hash_shift_;
}

std::size_t Entries::find_slot(std::uint32_t id) const noexcept {
  const std::size_t last = slots_.size() - 1;
  std::size_t slot = home_slot(id);
  while (slots_[slot].position != EMPTY_SLOT && slots_[slot].id != id) slot = (slot + 1) & last;
  return slot;
}

const DatFileEntry* Entries::find(std::uint32_t id) const noexcept {
  if (slots_.empty()) return nullptr;
  const std::uint32_t position = slots_[find_slot(id)].position;
  return position == EMPTY_SLOT ? nullptr : &items_[position].second;
}

void Entries::insert_or_assign(const DatFileEntry& entry) {
  std::size_t slot = 0;
  if (!slots_.empty()) {
    slot = find_slot(entry.id);
    if (slots_[slot].position != EMPTY_SLOT) {
      items_[slots_[slot].position].second = entry;
      return;
    }
  }
  if (items_.size() >= MAXIMUM_IDS) throw std::bad_alloc();
  if ((items_.size() + 1) * 2 > slots_.size()) {
    grow();
    slot = find_slot(entry.id);
  }
  items_.emplace_back(entry.id, entry);
  slots_[slot] = Slot{entry.id, static_cast<std::uint32_t>(items_.size() - 1)};
}

void Entries::grow() {
  const std::size_t count = slots_.empty() ? FIRST_SLOT_COUNT : slots_.size() * 2;
  slots_.assign(count, Slot{0, EMPTY_SLOT});
  hash_shift_ = 32 - static_cast<unsigned>(std::countr_zero(count));
  for (std::size_t position = 0; position < items_.size(); ++position) {
    const std::uint32_t id = items_[position].first;
    slots_[find_slot(id)] = Slot{id, static_cast<std::uint32_t>(position)};
  }
}

}  // namespace brackenmoor_dat
