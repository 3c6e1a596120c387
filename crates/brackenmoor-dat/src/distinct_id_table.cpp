#include "distinct_id_table.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

#include "tabulation_hash.hpp"

namespace brackenmoor_dat {
namespace {

// How many entries ahead of the one being added the table hashes an id and
// fetches its slot.
constexpr std::size_t PREFETCH_DISTANCE = 8;

}  // namespace

void DistinctIdTable::reserve(std::size_t count) {
  const std::size_t slot_count = Entries::table_slot_count(count);
  const std::size_t held = slots_.data() == nullptr ? 0 : std::size_t{1} << slot_count_bits_;
  if (slot_count <= held) return;
  LargeBlock grown;
  grown.reserve(slot_count * sizeof(Entries::Slot), 0);
  const auto bits = static_cast<std::size_t>(std::countr_zero(slot_count));
  const std::size_t mask = slot_count - 1;
  const TabulationHash& hash = process_hash();
  auto* const old_slots = reinterpret_cast<const Entries::Slot*>(slots_.data());
  auto* const new_slots = reinterpret_cast<Entries::Slot*>(grown.data());
  // The slots are taken in order, and their ids' homes in the larger table
  // keep that order: both tables are read and written front to back.
  for (std::size_t old = 0; old < held; ++old) {
    const Entries::Slot slot = old_slots[old];
    if (slot.position_after == 0) continue;
    std::size_t home = home_slot(hash, slot.id, bits);
    while (new_slots[home].position_after != 0) home = (home + 1) & mask;
    new_slots[home] = slot;
  }
  slots_ = std::move(grown);
  slot_count_bits_ = bits;
}

bool DistinctIdTable::add(const DatFileEntry* entries, std::size_t first, std::size_t last) {
  if (first == last) return true;
  reserve(count_ + (last - first));
  const TabulationHash& hash = process_hash();
  const std::size_t bits = slot_count_bits_;
  const std::size_t mask = (std::size_t{1} << bits) - 1;
  auto* const slots = reinterpret_cast<Entries::Slot*>(slots_.data());
  // Slots lie scattered over a table larger than the caches: each id is
  // hashed ahead of time and its slot fetched, so that the waits overlap.
  std::size_t homes[PREFETCH_DISTANCE];
  const auto look_ahead = [&](std::size_t position) {
    const std::size_t home = home_slot(hash, entries[position].id, bits);
    homes[position % PREFETCH_DISTANCE] = home;
    __builtin_prefetch(&slots[home], 1);
  };
  for (std::size_t position = first; position < std::min(last, first + PREFETCH_DISTANCE);
       ++position) {
    look_ahead(position);
  }
  for (std::size_t position = first; position < last; ++position) {
    std::size_t slot = homes[position % PREFETCH_DISTANCE];
    if (position + PREFETCH_DISTANCE < last) look_ahead(position + PREFETCH_DISTANCE);
    const std::uint32_t id = entries[position].id;
    while (slots[slot].position_after != 0) {
      if (slots[slot].id == id) return false;
      slot = (slot + 1) & mask;
    }
    slots[slot] = Entries::Slot{id, static_cast<std::uint32_t>(position + 1)};
    ++count_;
  }
  return true;
}

}  // namespace brackenmoor_dat
