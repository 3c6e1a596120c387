/*
 * Serves decoded files from a bounded cache whose mutex guards the kept files, their recency list
 * and the decodings in progress. A call to get returns a kept file, waits for a pending decoding,
 * or registers its own and decodes with the lock released.
 */
#include "decoded_file_cache.hpp"

#include <exception>
#include <new>
#include <utility>

namespace brackenmoor_dat::explorer {

DecodedFileCache::Decoded DecodedFileCache::get(std::size_t key, const Decode& decode) {
  std::unique_lock lock(mutex_);
  if (const auto found = kept_.find(key); found != kept_.end()) {
    // splice moves the node without copying it, so the stored iterator stays valid.
    recency_.splice(recency_.begin(), recency_, found->second.recency);
    return found->second.bytes;
  }
  if (const auto found = pending_.find(key); found != pending_.end()) {
    // This shared pointer keeps the entry alive after the decoding thread erases it from the map.
    const std::shared_ptr<Pending> pending = found->second;
    finished_.wait(lock, [&] { return pending->done; });
    return pending->result;
  }
  const auto pending = std::make_shared<Pending>();
  pending_.emplace(key, pending);
  lock.unlock();

  Decoded result = std::unexpected(DatError(DatError::Other{"not decoded"}));
  try {
    auto bytes = decode();
    if (bytes) {
      result = std::make_shared<const Bytes>(std::move(*bytes));
    } else {
      result = std::unexpected(std::move(bytes).error());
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
    // Not kept: the bytes still go to their readers.
  }
  pending->result = result;
  pending->done = true;
  lock.unlock();
  finished_.notify_all();
  return result;
}

void DecodedFileCache::keep(std::size_t key, const std::shared_ptr<const Bytes>& bytes) {
  const std::uint64_t needed = cost(*bytes);
  if (needed > capacity_) return;
  // With a capacity of 1000, two files of 300 bytes cost 428 each, 856 together; a third would
  // make 1284, so the oldest goes.
  while (kept_bytes_ + needed > capacity_) {
    const std::size_t oldest = recency_.back();
    recency_.pop_back();
    const auto evicted = kept_.find(oldest);
    kept_bytes_ -= cost(*evicted->second.bytes);
    kept_.erase(evicted);
  }
  const auto kept = kept_.emplace(key, Kept{bytes, {}}).first;
  try {
    recency_.push_front(key);
  } catch (const std::bad_alloc&) {
    // Without its recency node the entry could never be evicted, so it is taken out again.
    kept_.erase(kept);
    throw;
  }
  kept->second.recency = recency_.begin();
  kept_bytes_ += needed;
}

std::uint64_t DecodedFileCache::kept_bytes() const {
  const std::lock_guard lock(mutex_);
  return kept_bytes_;
}

}  // namespace brackenmoor_dat::explorer
