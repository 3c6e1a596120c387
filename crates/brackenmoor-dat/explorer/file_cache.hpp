// FileCache: what the reads of a mounted file need, found on its first read
// and kept for the reads after it: where the bytes of a file stored plain lie
// (its block list), or the decoded bytes of a compressed one. The kernel
// opens the mount's files itself, so nothing tells the mount when a file is
// opened or closed: a file is kept while it is read, and after that for as
// long as the bound allows, the least recently used making room for new ones.
// A file is made once however many threads ask for it at the same time; the
// others wait for that one, and threads asking for other files go on
// meanwhile.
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
#include <variant>
#include <vector>

#include <brackenmoor_dat/block_list.hpp>
#include <brackenmoor_dat/error.hpp>

namespace brackenmoor_dat::explorer {

// A file's decoded bytes.
using DecodedBytes = std::vector<std::uint8_t>;

// What the reads of one file need: its block list when it is stored plain,
// its decoded bytes when it is stored compressed.
using CachedFile = std::variant<BlockList, DecodedBytes>;

class FileCache {
 public:
  // A file as kept, shared with the cache and every reader, or why it could
  // not be made.
  using Found = std::expected<std::shared_ptr<const CachedFile>, DatError>;
  using Make = std::function<std::expected<CachedFile, DatError>()>;

  // What each kept file costs beyond its bytes, counted against the bound so
  // that many small files cannot exceed it.
  static constexpr std::uint64_t COST_PER_FILE = 128;

  // Keeps at most `capacity` bytes of files (their block lists' offsets or
  // decoded bytes, and COST_PER_FILE each), and besides the `always_kept`
  // most recently used files whatever they cost: with that many threads
  // reading, each reading one file, none has its file made again for each of
  // its reads, even where the file is larger than the bound.
  FileCache(std::uint64_t capacity, std::size_t always_kept) noexcept
      : capacity_(capacity), always_kept_(always_kept) {}
  FileCache(const FileCache&) = delete;
  FileCache& operator=(const FileCache&) = delete;

  // File `key`: as kept, made most recently used; else as `make` makes it,
  // waiting when another thread is making it already. A new file is kept,
  // after the least recently used files beyond the always-kept ones have
  // made room for it; an error is given to every thread waiting for it and
  // never kept.
  Found get(std::size_t key, const Make& make);

  // What the files kept now cost, and how many they are.
  std::uint64_t kept_bytes() const;
  std::size_t kept_count() const;

  // What keeping `file` costs.
  static std::uint64_t cost(const CachedFile& file) noexcept;

 private:
  struct Kept {
    std::shared_ptr<const CachedFile> file;
    std::list<std::size_t>::iterator recency;
  };
  // A making in progress, which later askers wait for.
  struct Pending {
    bool done = false;
    Found result = std::unexpected(DatError(DatError::Other{"not made yet"}));
  };

  // Keeps `file` under `key` as the most recently used, then evicts the
  // least recently used files while the bound is exceeded and more than the
  // always-kept ones are left. Called with the lock held.
  void keep(std::size_t key, const std::shared_ptr<const CachedFile>& file);

  const std::uint64_t capacity_;
  const std::size_t always_kept_;
  mutable std::mutex mutex_;
  std::condition_variable finished_;
  std::uint64_t kept_bytes_ = 0;
  std::unordered_map<std::size_t, Kept> kept_;
  // Most recently used first.
  std::list<std::size_t> recency_;
  std::unordered_map<std::size_t, std::shared_ptr<Pending>> pending_;
};

}  // namespace brackenmoor_dat::explorer
