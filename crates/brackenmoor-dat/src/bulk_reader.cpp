#include <brackenmoor_dat/bulk_reader.hpp>

#include <algorithm>
#include <future>
#include <optional>
#include <utility>

#include <brackenmoor_dat/utils.hpp>

#include "archive_chains.hpp"
#include "block_chain.hpp"
#include "chain_pieces.hpp"
#include "chain_shortcuts.hpp"
#include "decoded_file.hpp"
#include "read_stop.hpp"
#include "read_window.hpp"
#include "window_chains.hpp"

namespace brackenmoor_dat {
namespace {

// Requests `stop` when it goes out of scope.
class StopWhenLeaving {
 public:
  explicit StopWhenLeaving(ReadStop& stop) noexcept : stop_(stop) {}
  StopWhenLeaving(const StopWhenLeaving&) = delete;
  StopWhenLeaving& operator=(const StopWhenLeaving&) = delete;
  ~StopWhenLeaving() { stop_.request(); }

 private:
  ReadStop& stop_;
};

// A file of a batch waiting to be read: its entry and its place in the batch.
struct PendingFile {
  const DatFileEntry* entry;
  std::size_t position;
};

// The most bytes that `entry` can hand over: its stored size, or, turned into
// plain bytes (`plain`), the most a compressed file's stream can give.
std::uint64_t most_bytes(const DatFileEntry& entry, bool plain) {
  return plain && entry.is_compressed() ? utils::most_lrs_plain_size(entry.size) : entry.size;
}

// How often check walks record where they are: often enough that a walk
// joining a known chain soon finds a shortcut, seldom enough that the
// shortcuts of the whole file fit in ChainShortcuts::MOST_SHORTCUTS.
std::uint64_t shortcut_interval(const ChainLayout& layout) {
  constexpr std::uint64_t LEAST_INTERVAL = 16;
  const std::uint64_t blocks = layout.file_length / std::max<std::uint32_t>(layout.block_size, 1);
  return std::max(LEAST_INTERVAL, blocks / ChainShortcuts::MOST_SHORTCUTS + 1);
}

// Reads `ids` of `database` batch by batch, as BulkReader::read_files
// describes: read_one(entry, window) gives a file's result, or nothing for a
// file left to its visit, on the reading thread; visit(id, entry, result)
// takes it on the calling thread and returns whether to go on (entry null and
// result NotFound for an id not in the index). `cost(entry)` is what a file
// counts toward its batch.
template <typename Result, typename Cost, typename ReadOne, typename Visit>
void read_in_batches(const DatDatabase& database, const BulkReaderOptions& options, ReadStop& stop,
                     std::span<const std::uint32_t> ids, const Cost& cost, const ReadOne& read_one,
                     const Visit& visit) {
  if (ids.empty()) return;
  const ArchiveChains& chains = database.chains();
  ReadWindow window(chains.file(), chains.file_length(), &stop);

  // The end (exclusive) of the batch of `ids` that starts at `begin`.
  const auto batch_end = [&](std::size_t begin) {
    std::uint64_t bytes = 0;
    std::size_t end = begin;
    while (end < ids.size() && end - begin < options.batch_files) {
      const DatFileEntry* entry = database.entries().find(ids[end]);
      const std::uint64_t size = entry == nullptr ? 0 : cost(*entry);
      if (end > begin && bytes + size > options.batch_bytes) break;
      bytes += size;
      ++end;
    }
    return end;
  };

  // The results for one batch of ids, read through the window, as far as
  // the reading is not stopped.
  const auto read_batch = [&](std::span<const std::uint32_t> batch) {
    std::vector<std::optional<Result>> results(batch.size());
    std::vector<PendingFile> pending;
    pending.reserve(batch.size());
    for (std::size_t position = 0; position < batch.size(); ++position) {
      const DatFileEntry* entry = database.entries().find(batch[position]);
      if (entry == nullptr) {
        results[position] = std::unexpected(DatError::NotFound{batch[position]});
      } else {
        pending.push_back(PendingFile{entry, position});
      }
    }
    // In the order of their first blocks, so that chains laid out one after
    // another are read through the window front to back; files that share a
    // first block keep the order they were asked for.
    std::ranges::sort(pending, {}, [](const PendingFile& file) {
      return std::pair(file.entry->offset, file.position);
    });
    for (const PendingFile& file : pending) {
      if (stop.requested()) break;
      results[file.position] = read_one(*file.entry, window);
    }
    return results;
  };

  std::size_t begin = 0;
  std::size_t end = batch_end(begin);
  // Without read-ahead each batch is read when its turn comes, on this thread;
  // with it, on another thread (or here, should no thread be available). A
  // single batch has nothing to be read ahead of.
  const std::launch policy = options.read_ahead && end < ids.size()
                                 ? std::launch::async | std::launch::deferred
                                 : std::launch::deferred;
  const auto start_batch = [&](std::size_t begin, std::size_t end) {
    return std::async(policy, read_batch, ids.subspan(begin, end - begin));
  };

  auto next = start_batch(begin, end);
  // However this ends (the visitor declining, throwing, or an interruption),
  // the batch read ahead stops at its next read before it is waited for.
  const StopWhenLeaving stop_when_leaving(stop);
  while (begin < ids.size()) {
    std::vector<std::optional<Result>> results = next.get();
    if (stop.requested()) return;
    // The window passes to the next batch only once this one is read.
    const std::size_t following_end = batch_end(end);
    if (end < ids.size()) next = start_batch(end, following_end);
    for (std::size_t position = 0; position < results.size(); ++position) {
      const std::uint32_t id = ids[begin + position];
      if (stop.requested() ||
          !visit(id, database.entries().find(id), std::move(results[position]))) {
        return;
      }
    }
    begin = end;
    end = following_end;
  }
}

}  // namespace

void BulkReader::read_files(std::span<const std::uint32_t> ids, BulkContents contents,
                            const FileVisitor& visit) const {
  read_files(ids, contents, visit, {});
}

void BulkReader::read_files(std::span<const std::uint32_t> ids, BulkContents contents,
                            const FileVisitor& visit, const LargeFileVisitor& visit_large) const {
  const ChainLayout layout = database_.chains().layout();
  const bool plain = contents != BulkContents::Stored;
  // Files left to visit_large take no room in a batch.
  const auto in_pieces = [&](const DatFileEntry& entry) {
    return visit_large && most_bytes(entry, plain) > options_.largest_whole_file;
  };
  const auto cost = [&](const DatFileEntry& entry) {
    return in_pieces(entry) ? 0 : most_bytes(entry, plain);
  };
  const auto read_one = [&](const DatFileEntry& entry,
                            ReadWindow& window) -> std::optional<FileContents> {
    if (in_pieces(entry)) return std::nullopt;
    auto stored = stored_bytes(layout, window, entry);
    if (contents == BulkContents::Stored) return stored;
    return decoded_file(entry, std::move(stored), contents == BulkContents::Checked);
  };
  // Files in pieces are read on this thread, through a window of their own.
  ReadStop stop(options_.interrupted);
  ReadWindow pieces_window(database_.chains().file(), database_.chains().file_length(), &stop);
  const auto visit_one = [&](std::uint32_t id, const DatFileEntry* entry,
                             std::optional<FileContents> result) {
    if (result) return visit(id, std::move(*result));
    ChainPieces pieces(layout, pieces_window, *entry, contents);
    return visit_large(id, pieces);
  };
  read_in_batches<FileContents>(database_, options_, stop, ids, cost, read_one, visit_one);
}

void BulkReader::check_files(std::span<const std::uint32_t> ids,
                             const FileCheckVisitor& visit) const {
  const ChainLayout layout = database_.chains().layout();
  // Batches are read one after another, so their walks share what they learn.
  ChainShortcuts shortcuts(shortcut_interval(layout));
  const auto check_one = [&](const DatFileEntry& entry,
                             ReadWindow& window) -> std::optional<FileCheck> {
    if (!entry.is_compressed()) {
      auto walked = check_chain(layout, window, entry, shortcuts);
      if (!walked) return std::unexpected(std::move(walked).error());
      return FileSizes{entry.size, entry.size};
    }
    if (most_bytes(entry, true) > options_.largest_whole_file) {
      ChainPieces pieces(layout, window, entry, BulkContents::Checked);
      return pieces.read([](std::span<const std::uint8_t>) { return true; });
    }
    auto decoded = decoded_file(entry, stored_bytes(layout, window, entry), true);
    if (!decoded) return std::unexpected(std::move(decoded).error());
    return FileSizes{entry.size, decoded->size()};
  };
  // Only compressed files are held, the larger ones not even whole.
  const auto cost = [&](const DatFileEntry& entry) {
    const std::uint64_t most = most_bytes(entry, true);
    return entry.is_compressed() && most <= options_.largest_whole_file ? most : 0;
  };
  const auto visit_one = [&](std::uint32_t id, const DatFileEntry*,
                             std::optional<FileCheck> check) {
    return visit(id, std::move(*check));
  };
  ReadStop stop(options_.interrupted);
  read_in_batches<FileCheck>(database_, options_, stop, ids, cost, check_one, visit_one);
}

}  // namespace brackenmoor_dat
