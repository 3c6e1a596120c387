// DecodedFileCache: decoded files kept for later reads, up to a number of
// bytes, the least recently used making room for new ones. A file is decoded
// once however many threads ask for it at the same time; the others wait for
// that one, and threads asking for other files go on meanwhile.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <brackenmoor_dat/error.hpp>

namespace brackenmoor_dat::explorer {

class DecodedFileCache {
 public:
  using Bytes = std::vector<std::uint8_t>;
  // A file's decoded bytes, shared with the cache and every reader, or why
  // they could not be made.
  using Decoded = std::expected<std::shared_ptr<const Bytes>, DatError>;
  using Decode = std::function<std::expected<Bytes, DatError>()>;

  // What each kept file costs beyond its bytes, counted against the bound so
  // that many small files cannot exceed it.
  static constexpr std::uint64_t COST_PER_FILE = 128;

  // Keeps at most `capacity` bytes (files and their cost).
  explicit DecodedFileCache(std::uint64_t capacity) noexcept : capacity_(capacity) {}
  DecodedFileCache(const DecodedFileCache&) = delete;
  DecodedFileCache& operator=(const DecodedFileCache&) = delete;

  // The bytes of file `key`: kept ones, made most recently used; else those
  // `decode` makes, waiting when another thread is making them already. New
  // bytes are kept when they fit in the bound, after the least recently used
  // files have made room; an error is given to every thread waiting for it
  // and never kept.
  Decoded get(std::size_t key, const Decode& decode);

  // The bytes kept now, with their cost.
  std::uint64_t kept_bytes() const;

 private:
  struct Kept {
    std::shared_ptr<const Bytes> bytes;
    std::list<std::size_t>::iterator recency;
  };
  // A decoding in progress, which later askers wait for.
  struct Pending {
    bool done = false;
    Decoded result = std::unexpected(DatError(DatError::Other{"not decoded yet"}));
  };

  static std::uint64_t cost(const Bytes& bytes) noexcept { return bytes.size() + COST_PER_FILE; }

  // Keeps `bytes` under `key` if they fit, evicting the least recently used.
  // Called with the lock held.
  void keep(std::size_t key, const std::shared_ptr<const Bytes>& bytes);

  const std::uint64_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable finished_;
  std::uint64_t kept_bytes_ = 0;
  std::unordered_map<std::size_t, Kept> kept_;
  // Most recently used first.
  std::list<std::size_t> recency_;
  std::unordered_map<std::size_t, std::shared_ptr<Pending>> pending_;
};

}  // namespace brackenmoor_dat::explorer
