#include <brackenmoor_dat/entries.hpp>

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <limits>
#include <new>
#include <random>
#include <span>
#include <utility>

#include <brackenmoor_dat/internal/entry_array.hpp>

namespace brackenmoor_dat {
namespace {

// The position of a slot that holds no id.
constexpr std::uint32_t EMPTY_SLOT = std::numeric_limits<std::uint32_t>::max();
// The most ids the index holds: positions stay below EMPTY_SLOT and the slot
// count, twice the ids, within 32 bits.
constexpr std::size_t MAXIMUM_IDS = std::size_t{1} << 31;
// How many entries ahead of the one being placed the build fetches the slot.
constexpr std::size_t PREFETCH_DISTANCE = 8;

// Simple tabulation hashing: a table of random words for each byte of an id,
// and the words that its four bytes pick, xored. With random tables, linear
// probing takes expected constant time per operation for every set of keys,
// so only someone who knew the tables could crowd the index.
class TabulationHash {
 public:
  // Fills the tables from the system's random source.
  TabulationHash() noexcept { fill_with_random_words(); }

  std::uint32_t operator()(std::uint32_t id) const noexcept {
    return tables_[0][id & 0xFF] ^ tables_[1][(id >> 8) & 0xFF] ^ tables_[2][(id >> 16) & 0xFF] ^
           tables_[3][id >> 24];
  }

 private:
  void fill_with_random_words() noexcept {
    const auto bytes = std::as_writable_bytes(std::span(tables_));
    std::size_t filled = 0;
    while (filled < bytes.size()) {
      // Never waits: early in boot, before the kernel's pool is ready, it fails.
      const ssize_t count =
          ::getrandom(bytes.data() + filled, bytes.size() - filled, GRND_NONBLOCK);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) break;
      filled += static_cast<std::size_t>(count);
    }
    if (filled == bytes.size()) return;
    // Without the random source (kernels before 3.17, or a pool not yet ready),
    // the clock and the address the loader chose still differ from run to run.
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    std::mt19937_64 generator(static_cast<std::uint64_t>(now) ^
                              reinterpret_cast<std::uintptr_t>(this));
    for (auto& table : tables_) {
      for (std::uint32_t& word : table) word = static_cast<std::uint32_t>(generator());
    }
  }

  std::array<std::array<std::uint32_t, 256>, 4> tables_;
};

// The hash of every index in this process, drawn on first use.
const TabulationHash& process_hash() noexcept {
  static const TabulationHash hash;
  return hash;
}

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

Entries index_entries(EntryArray met) { return Entries(std::move(met)); }

Entries::Entries(EntryArray met) {
  const std::size_t count = met.size();
  items_.reset(met.release());
  size_ = count;
  if (count == 0) return;
  if (count > MAXIMUM_IDS) throw std::bad_alloc();
  slots_.assign(count * 2, EMPTY_SLOT);
  // Moves each id's first entry down to its place among the kept ids, and
  // lets every later entry of the id overwrite it there.
  DatFileEntry* const entries = items_.get();
  std::size_t kept = 0;
  for (std::size_t position = 0; position < count; ++position) {
    // The slots lie scattered over a table larger than the caches: asking for
    // a later entry's slot ahead of time overlaps the waits for memory.
    if (position + PREFETCH_DISTANCE < count) {
      __builtin_prefetch(&slots_[home_slot(entries[position + PREFETCH_DISTANCE].id)]);
    }
    const DatFileEntry entry = entries[position];
    std::uint32_t& slot = slots_[find_slot(entry.id)];
    if (slot == EMPTY_SLOT) slot = static_cast<std::uint32_t>(kept++);
    entries[slot] = entry;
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
  while (slots_[slot] != EMPTY_SLOT && items_[slots_[slot]].id != id) {
    if (++slot == count) slot = 0;
  }
  return slot;
}

const DatFileEntry* Entries::find(std::uint32_t id) const noexcept {
  if (slots_.empty()) return nullptr;
  const std::uint32_t position = slots_[find_slot(id)];
  return position == EMPTY_SLOT ? nullptr : items_.get() + position;
}

}  // namespace brackenmoor_dat
