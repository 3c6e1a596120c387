/*
 * Looks files up under one mutex and makes a missing one with the lock released, so slow work on
 * one key does not hold up the others. A key leaves pending_ and enters kept_ within one locked
 * stretch, so no asker can slip between and make it again. The keys in recency_ and kept_ must
 * match, and kept_bytes_ is the sum of their costs.
 */
#include "file_cache.hpp"

#include <exception>
#include <new>
#include <type_traits>
#include <utility>
#include <variant>

namespace brackenmoor_dat::explorer {

std::uint64_t FileCache::cost(const CachedFile& file) noexcept {
  const auto bytes = std::visit(
      [](const auto& kept) -> std::uint64_t {
        if constexpr (std::is_same_v<std::decay_t<decltype(kept)>, BlockList>) {
          // Capacity is counted rather than size, since it is the memory held: room for 10 offsets
          // costs 40 bytes, plus COST_PER_FILE, 168 in all.
          return kept.data_offsets.capacity() * sizeof(std::uint32_t);
        } else {
          return kept.capacity();
        }
      },
      file);
  return bytes + COST_PER_FILE;
}

FileCache::Found FileCache::get(std::size_t key, const Make& make) {
  std::unique_lock lock(mutex_);
  if (const auto found = kept_.find(key); found != kept_.end()) {
    // Splicing moves the node without invalidating the iterator stored in Kept.
    recency_.splice(recency_.begin(), recency_, found->second.recency);
    return found->second.file;
  }
  if (const auto found = pending_.find(key); found != pending_.end()) {
    // This copy keeps the entry alive after the maker erases it from pending_.
    const std::shared_ptr<Pending> pending = found->second;
    finished_.wait(lock, [&] { return pending->done; });
    return pending->result;
  }
  const auto pending = std::make_shared<Pending>();
  pending_.emplace(key, pending);
  lock.unlock();

  Found result = std::unexpected(DatError(DatError::Other{"not made"}));
  try {
    auto made = make();
    if (made) {
      result = std::make_shared<const CachedFile>(std::move(*made));
    } else {
      result = std::unexpected(std::move(made).error());
    }
  } catch (const std::exception& error) {
    // Whatever happened, the threads waiting for this file are told.
    result = std::unexpected(DatError(DatError::Other{error.what()}));
  }

  lock.lock();
  pending_.erase(key);
  try {
    if (result) keep(key, *result);
  } catch (const std::bad_alloc&) {
    // Not kept: the file still goes to its readers.
  }
  pending->result = result;
  pending->done = true;
  lock.unlock();
  finished_.notify_all();
  return result;
}

void FileCache::keep(std::size_t key, const std::shared_ptr<const CachedFile>& file) {
  recency_.push_front(key);
  try {
    kept_.emplace(key, Kept{file, recency_.begin()});
  } catch (const std::bad_alloc&) {
    recency_.pop_front();
    throw;
  }
  kept_bytes_ += cost(*file);
  // With always_kept_ at 0, even the file just added can go; its readers hold their own pointers.
  while (kept_bytes_ > capacity_ && recency_.size() > always_kept_) {
    const auto evicted = kept_.find(recency_.back());
    recency_.pop_back();
    kept_bytes_ -= cost(*evicted->second.file);
    kept_.erase(evicted);
  }
}

std::uint64_t FileCache::kept_bytes() const {
  const std::lock_guard lock(mutex_);
  return kept_bytes_;
}

std::size_t FileCache::kept_count() const {
  const std::lock_guard lock(mutex_);
  return kept_.size();
}

}  // namespace brackenmoor_dat::explorer
