#include <brackenmoor_dat/entries.hpp>

namespace brackenmoor_dat {

const DatFileEntry* Entries::find(std::uint32_t id) const noexcept {
  const auto found = map_.find(id);
  return found == map_.end() ? nullptr : &found->second;
}

void Entries::insert_or_assign(const DatFileEntry& entry) { map_.insert_or_assign(entry.id, entry); }

}  // namespace brackenmoor_dat
