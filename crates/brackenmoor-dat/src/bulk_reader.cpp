#include <brackenmoor_dat/bulk_reader.hpp>

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include <brackenmoor_dat/utils.hpp>

#include <brackenmoor_dat/internal/lrs_decoder.hpp>
#include "archive_chains.hpp"
#include "block_chain.hpp"
#include "chain_pieces.hpp"
#include "chain_shortcuts.hpp"
#include "decoded_file.hpp"
#include "link_map.hpp"
#include "ordered_batches.hpp"
#include "planned_reads.hpp"
#include "read_stop.hpp"
#include "read_window.hpp"
#include "window_chains.hpp"

namespace brackenmoor_dat {
namespace {

// With options.read_ahead, threads that read batches ahead of the visitor:
// one for files handed over whole, which are held in memory until visited;
// more for checks, whose results are small (up to MOST_CHECK_THREADS); and
// those that learn the links, a pass whose reads go faster the more
// processors copy them (up to MOST_LINK_PASS_THREADS). Checks and the pass
// take at most half the processors. Without read-ahead the calling thread
// does all.
constexpr unsigned READ_AHEAD_THREADS = 1;
constexpr unsigned MOST_CHECK_THREADS = 4;
constexpr unsigned MOST_LINK_PASS_THREADS = 8;

// Half the processors, at least one and at most `most`.
unsigned half_the_processors(unsigned most) {
  return std::clamp(std::thread::hardware_concurrency() / 2, 1U, most);
}
// Checks go in batches of at most this many files, so that the threads share
// the work evenly.
constexpr std::size_t CHECK_BATCH_FILES = 512;

// The links are learnt first in a pass over the whole file only for block
// sizes from MAPPED_BLOCK_SIZES_FROM to MAPPED_BLOCK_SIZES_TO: smaller blocks
// make planned reads of too many pieces, and larger ones are read in large
// pieces wherever they lie.
constexpr std::uint32_t MAPPED_BLOCK_SIZES_FROM = 64;
constexpr std::uint32_t MAPPED_BLOCK_SIZES_TO = std::uint32_t{64} << 10;
// ... and only when the files asked for hold at least 1 / MAPPED_SHARE of the
// file's bytes, so that the pass reads a small multiple of what they need.
constexpr std::uint64_t MAPPED_SHARE = 4;
// ... and only when the chains lie scattered: the first PROBE_BYTES of the
// files asked for, read through a window, take reads of fewer than
// PROBE_LEAST_MEAN_READ bytes on average. Chains laid out in order, and large
// blocks wherever they lie, are read as fast through the window, with no
// pass before the first file.
constexpr std::uint64_t PROBE_BYTES = std::uint64_t{256} << 10;
constexpr std::uint64_t PROBE_LEAST_MEAN_READ = std::uint64_t{16} << 10;
// The first blocks of at most this many files decide where blocks lie, and
// MAPPED_RESIDUE_PERCENT of them must lie alike.
constexpr std::size_t RESIDUE_SAMPLE = 4096;
constexpr std::size_t MAPPED_RESIDUE_PERCENT = 90;

// The most bytes of a planned read.
constexpr std::size_t MOST_PLANNED_READ = std::size_t{1} << 20;

// With the links known, checks walk this many chains at once, a block of
// each in turn, so that the lookups of their links in memory overlap.
constexpr std::size_t INTERLEAVED_WALKS = 8;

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

// The whole blocks that the file of `layout` holds.
std::uint64_t blocks_in_file(const ChainLayout& layout) {
  return layout.file_length / std::max<std::uint32_t>(layout.block_size, 1);
}

// How often check walks record where they are: often enough that a walk
// joining a known chain soon finds a shortcut, seldom enough that the
// shortcuts of the whole file fit in ChainShortcuts::MOST_SHORTCUTS.
std::uint64_t shortcut_interval(const ChainLayout& layout) {
  constexpr std::uint64_t LEAST_INTERVAL = 16;
  return std::max(LEAST_INTERVAL, blocks_in_file(layout) / ChainShortcuts::MOST_SHORTCUTS + 1);
}

// How one call reads: the archive, its stop, and the links of its blocks when
// a pass learnt them.
struct ReadPlan {
  const ArchiveChains& chains;
  ChainLayout layout;
  ReadStop& stop;
  const LinkMap* links = nullptr;
};

// What a thread that reads batches holds: its window, the staging of its
// planned reads, and what its check walks learnt, with the walkers that
// take them through it.
struct BatchWorker {
  ReadWindow window;
  std::vector<std::uint8_t> staging;
  // Made at its place, as the walkers refer to it.
  std::unique_ptr<ChainShortcuts> shortcuts;
  std::vector<ChainShortcuts::Walker> walkers;

  explicit BatchWorker(const ReadPlan& plan)
      : window(plan.chains.file(), plan.chains.file_length(), &plan.stop),
        shortcuts(std::make_unique<ChainShortcuts>(shortcut_interval(plan.layout),
                                                   blocks_in_file(plan.layout))),
        walkers(INTERLEAVED_WALKS, ChainShortcuts::Walker(*shortcuts)) {}
};

// The residue modulo the block size at which the first blocks of `ids` lie,
// when nearly all lie alike.
std::optional<std::uint32_t> common_residue(const DatDatabase& database,
                                            std::span<const std::uint32_t> ids,
                                            std::uint32_t block_size) {
  std::unordered_map<std::uint32_t, std::size_t> counts;
  std::size_t sampled = 0;
  for (const std::uint32_t id : ids) {
    if (sampled == RESIDUE_SAMPLE) break;
    const DatFileEntry* entry = database.entries().find(id);
    if (entry == nullptr || entry->size == 0) continue;
    ++counts[entry->offset % block_size];
    ++sampled;
  }
  const auto most = std::ranges::max_element(
      counts, {}, [](const auto& residue_count) { return residue_count.second; });
  if (most == counts.end() || most->second * 100 < sampled * MAPPED_RESIDUE_PERCENT) {
    return std::nullopt;
  }
  return most->first;
}

// The link of `block`: from the plan's links when they hold it, else read
// through the worker's window (a block elsewhere, or one whose link lies
// past the end of the file).
std::expected<std::uint32_t, IoError> planned_link(const ReadPlan& plan, BatchWorker& worker,
                                                   std::uint32_t block) {
  if (plan.links) {
    if (const auto link = plan.links->link(block)) return *link;
  }
  return link_through_window(worker.window, block);
}

// Whether the chains of `ids` lie scattered: the chains of their first files,
// PROBE_BYTES or so, read through a window of their own, take reads of fewer
// than PROBE_LEAST_MEAN_READ bytes on average.
bool chains_scattered(const ReadPlan& plan, const DatDatabase& database,
                      std::span<const std::uint32_t> ids) {
  ReadWindow window(plan.chains.file(), plan.layout.file_length, &plan.stop);
  ChainShortcuts table(1, 0);
  ChainShortcuts::Walker none(table);
  std::uint64_t bytes = 0;
  for (const std::uint32_t id : ids) {
    if (bytes >= PROBE_BYTES) break;
    const DatFileEntry* entry = database.entries().find(id);
    if (entry == nullptr || entry->size == 0) continue;
    // The start of a chain, however long, tells how it lies.
    DatFileEntry start = *entry;
    start.size = static_cast<std::uint32_t>(std::min<std::uint64_t>(start.size, PROBE_BYTES));
    bytes += start.size;
    // What a damaged chain gives does not matter here.
    (void)check_chain(plan.layout, window, start, none);
  }
  return window.bytes_read() < window.reads() * PROBE_LEAST_MEAN_READ;
}

// Takes the links of the archive's blocks into the plan: those the archive
// learnt already, or those a pass over the whole file learns now, with
// `threads` threads, when the files `ids` are worth it (see
// MAPPED_BLOCK_SIZES_FROM, MAPPED_SHARE and PROBE_BYTES). A pass that fails
// leaves the links unknown, for the files' own reads to meet the failure.
void take_links(ReadPlan& plan, const DatDatabase& database, std::span<const std::uint32_t> ids,
                unsigned threads) {
  const std::uint32_t block_size = plan.layout.block_size;
  if (block_size < MAPPED_BLOCK_SIZES_FROM || block_size > MAPPED_BLOCK_SIZES_TO) return;
  std::uint64_t asked = 0;
  for (const std::uint32_t id : ids) {
    if (const DatFileEntry* entry = database.entries().find(id)) asked += entry->size;
  }
  const auto residue = common_residue(database, ids, block_size);
  if (!residue) return;
  const bool worth_a_pass =
      asked * MAPPED_SHARE >= plan.layout.file_length && chains_scattered(plan, database, ids);
  plan.links = plan.chains.links(*residue, worth_a_pass, plan.stop, threads);
}

// How `ids` of `database` are read, stopped by `stop`: with the links of its
// blocks when they are worth learning (see take_links), with up to half the
// processors when reading ahead.
ReadPlan plan_reading(const DatDatabase& database, const BulkReaderOptions& options,
                      std::span<const std::uint32_t> ids, ReadStop& stop) {
  ReadPlan plan{database.chains(), database.chains().layout(), stop};
  take_links(plan, database, ids,
             options.read_ahead ? half_the_processors(MOST_LINK_PASS_THREADS) : 1);
  return plan;
}

// The stored bytes of files of a batch, read by planned reads: each file's
// chain is walked through the plan's links first and its pieces of payload
// noted, then all pieces are read in the order of their offsets.
class PlannedStoredBytes {
 public:
  PlannedStoredBytes(const ReadPlan& plan, BatchWorker& worker) : plan_(plan), worker_(worker) {}

  // Notes the pieces of `entry`'s chain, the file at `position` of its
  // batch, to be read into `into` (entry.size bytes), or into a buffer of its
  // own when `into` is null; fails with the walk's error (as read_file_data
  // gives it: a link or payload past the end of the file, a chain without
  // payload that never ends, memory exhausted), noting nothing.
  std::expected<void, DatError> add(const DatFileEntry& entry, std::size_t position,
                                    std::uint8_t* into = nullptr) {
    if (auto refused = refuse_chain_longer_than_file(plan_.layout, entry.size); !refused) {
      return std::unexpected(std::move(refused).error());
    }
    std::vector<std::uint8_t> buffer;
    if (into == nullptr) {
      try {
        buffer.resize(entry.size);
      } catch (const std::bad_alloc&) {
        return std::unexpected(allocation_failure(
            fmt::format("{} bytes of the block chain at offset {}", entry.size, entry.offset)));
      }
      into = buffer.data();
    }
    const std::size_t pieces_before = pieces_.size();
    const std::size_t repeats_before = repeats_.size();
    std::size_t written = 0;
    const auto read_link = [&](std::uint32_t block) { return planned_link(plan_, worker_, block); };
    ChainSink sink{
        [&](std::uint32_t data_offset, std::uint32_t length) {
          if (auto refused = refuse_payload_past_end(plan_.layout, data_offset, length); !refused) {
            return refused;
          }
          pieces_.push_back(PlannedPiece{data_offset, length, into + written});
          written += length;
          return std::expected<void, IoError>{};
        },
        [&](const ChainLoop& loop, std::uint32_t length) {
          repeats_.push_back(
              Repeat{files_.size(), written, static_cast<std::size_t>(loop.period), length});
          written += length;
          return std::expected<void, IoError>{};
        }};
    if (auto walked = walk_block_chain(plan_.layout, read_link, sink, entry.offset, entry.size);
        !walked) {
      pieces_.resize(pieces_before);
      repeats_.resize(repeats_before);
      return std::unexpected(std::move(walked).error());
    }
    // The vector's move keeps its bytes where the pieces point.
    files_.push_back(NotedFile{&entry, position, std::move(buffer), std::span(into, entry.size)});
    return {};
  }

  // Reads every piece noted and copies the loops' repeats; fails with the
  // first read's error.
  std::expected<void, IoError> read() {
    if (auto done = read_planned_pieces(plan_.chains.file(), pieces_, MOST_PLANNED_READ,
                                        worker_.staging, plan_.stop);
        !done) {
      return done;
    }
    for (const Repeat& repeat : repeats_) {
      repeat_period(files_[repeat.file].bytes, repeat.position, repeat.period, repeat.length);
    }
    return {};
  }

  // Once read, hands each file noted to take(entry, position, stored bytes),
  // the bytes empty for a file read into memory of the caller's.
  template <typename Take>
  void hand_over(const Take& take) {
    for (NotedFile& file : files_) take(*file.entry, file.position, std::move(file.owned));
  }

 private:
  // A file noted, the one at `position` of its batch: where its bytes go, in
  // `owned` when it has a buffer of its own.
  struct NotedFile {
    const DatFileEntry* entry;
    std::size_t position;
    std::vector<std::uint8_t> owned;
    std::span<std::uint8_t> bytes;
  };

  // `length` bytes at `position` of file `file` that repeat the `period`
  // bytes before them.
  struct Repeat {
    std::size_t file;
    std::size_t position;
    std::size_t period;
    std::size_t length;
  };

  const ReadPlan& plan_;
  BatchWorker& worker_;
  std::vector<NotedFile> files_;
  std::vector<PlannedPiece> pieces_;
  std::vector<Repeat> repeats_;
};

// The files of `batch`, in the batch's order of positions: each one's result
// from read_one(entry, position), called in the order of the files' first
// blocks, or nothing for a file left to its visit or not read because the
// reading stopped; NotFound for an id not in the index.
template <typename Result, typename ReadOne>
std::vector<std::optional<Result>> read_batch(const DatDatabase& database,
                                              std::span<const std::uint32_t> batch,
                                              const ReadStop& stop, const ReadOne& read_one) {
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
    results[file.position] = read_one(*file.entry, file.position);
  }
  return results;
}

// Reads `ids` of `database` batch by batch, as BulkReader::read_files
// describes: read(batch ids, worker) gives the results of a batch, on one of
// `threads` reading threads with read-ahead; visit(id, entry, result) takes each on the calling
// thread and returns whether to go on (result nothing: a file left to the visit; entry null for an
// id not in the index). `cost(entry)` is what a file counts toward its batch.
template <typename Result, typename Cost, typename Read, typename Visit>
void read_in_batches(const DatDatabase& database, const BulkReaderOptions& options,
                     const ReadPlan& plan, unsigned threads, std::span<const std::uint32_t> ids,
                     const Cost& cost, const Read& read, const Visit& visit) {
  std::vector<std::size_t> batch_starts;
  for (std::size_t begin = 0; begin < ids.size();) {
    batch_starts.push_back(begin);
    std::uint64_t bytes = 0;
    std::size_t end = begin;
    while (end < ids.size() && end - begin < options.batch_files) {
      const DatFileEntry* entry = database.entries().find(ids[end]);
      const std::uint64_t size = entry == nullptr ? 0 : cost(*entry);
      if (end > begin && bytes + size > options.batch_bytes) break;
      bytes += size;
      ++end;
    }
    begin = end;
  }
  batch_starts.push_back(ids.size());
  const auto batch_ids = [&](std::size_t batch) {
    return ids.subspan(batch_starts[batch], batch_starts[batch + 1] - batch_starts[batch]);
  };
  read_batches_in_order<std::vector<std::optional<Result>>>(
      batch_starts.size() - 1, options.read_ahead ? threads : 0, plan.stop,
      [&] { return BatchWorker(plan); },
      [&](std::size_t batch, BatchWorker& worker) { return read(batch_ids(batch), worker); },
      [&](std::size_t batch, std::vector<std::optional<Result>> results) {
        const auto batch_of_ids = batch_ids(batch);
        for (std::size_t position = 0; position < results.size(); ++position) {
          const std::uint32_t id = batch_of_ids[position];
          if (plan.stop.requested() ||
              !visit(id, database.entries().find(id), std::move(results[position]))) {
            return false;
          }
        }
        return true;
      });
}

// Checks the chains of `files` stored plain, with the plan's links, into
// `results` (by the files' positions): a walk alone, each within the file,
// INTERLEAVED_WALKS of them at a time, a block of each in turn, with the links
// of the next blocks fetched ahead, so that the lookups in memory of walks
// far apart in the file overlap instead of waiting one after another.
void check_interleaved(const ReadPlan& plan, BatchWorker& worker,
                       std::span<const PendingFile> files,
                       std::vector<std::optional<FileCheck>>& results) {
  const auto read_link = [&](std::uint32_t block) { return planned_link(plan, worker, block); };
  ChainSink within_file{
      [&](std::uint32_t data_offset, std::uint32_t length) {
        return refuse_payload_past_end(plan.layout, data_offset, length);
      },
      [](const ChainLoop&, std::uint32_t) { return std::expected<void, IoError>{}; }};
  using Walk = ChainWalk<decltype(read_link), decltype(within_file), ChainShortcuts::Walker>;
  std::array<std::optional<Walk>, INTERLEAVED_WALKS> walks;
  // The file each walk is of.
  std::array<const PendingFile*, INTERLEAVED_WALKS> walked{};
  std::size_t next = 0;
  // Records the outcome of the walk in `slot`, once it has ended.
  const auto record = [&](std::size_t slot) {
    const DatFileEntry& entry = *walked[slot]->entry;
    const auto& result = walks[slot]->result();
    results[walked[slot]->position] =
        result ? FileCheck(FileSizes{entry.size, entry.size}) : std::unexpected(result.error());
  };
  // Starts the next file's walk in `slot`, or leaves it empty.
  const auto start = [&](std::size_t slot) {
    walks[slot].reset();
    while (next < files.size() && !plan.stop.requested()) {
      walked[slot] = &files[next++];
      walks[slot].emplace(plan.layout, read_link, within_file, walked[slot]->entry->offset,
                          walked[slot]->entry->size, worker.walkers[slot]);
      if (!walks[slot]->done()) return;
      record(slot);
    }
    walks[slot].reset();
  };
  for (std::size_t slot = 0; slot < INTERLEAVED_WALKS; ++slot) start(slot);
  while (std::ranges::any_of(walks, [](const auto& walk) { return walk.has_value(); })) {
    for (const auto& walk : walks) {
      if (walk) plan.links->prefetch(walk->block());
    }
    for (std::size_t slot = 0; slot < INTERLEAVED_WALKS; ++slot) {
      if (!walks[slot] || walks[slot]->step()) continue;
      record(slot);
      start(slot);
    }
  }
}

}  // namespace

void BulkReader::read_files(std::span<const std::uint32_t> ids, BulkContents contents,
                            const FileVisitor& visit) const {
  read_files(ids, contents, visit, {});
}

void BulkReader::read_files(std::span<const std::uint32_t> ids, BulkContents contents,
                            const FileVisitor& visit, const LargeFileVisitor& visit_large) const {
  if (ids.empty()) return;
  ReadStop stop(options_.interrupted);
  const ReadPlan plan = plan_reading(database_, options_, ids, stop);
  const bool plain = contents != BulkContents::Stored;
  // Files left to visit_large take no room in a batch.
  const auto in_pieces = [&](const DatFileEntry& entry) {
    return visit_large && most_bytes(entry, plain) > options_.largest_whole_file;
  };
  const auto cost = [&](const DatFileEntry& entry) {
    return in_pieces(entry) ? 0 : most_bytes(entry, plain);
  };
  const auto decoded = [&](const DatFileEntry& entry, FileContents stored) {
    if (contents == BulkContents::Stored) return stored;
    return decoded_file(entry, std::move(stored), contents == BulkContents::Checked);
  };
  // Through the window, file by file.
  const auto read_through_window = [&](std::span<const std::uint32_t> batch, BatchWorker& worker) {
    return read_batch<FileContents>(
        database_, batch, stop,
        [&](const DatFileEntry& entry, std::size_t) -> std::optional<FileContents> {
          if (in_pieces(entry)) return std::nullopt;
          return decoded(entry, stored_bytes(plan.layout, worker.window, entry));
        });
  };
  // With the links known: every chain walked first, then the batch's payload
  // read by planned reads; should a read fail, through the window.
  const auto read_planned = [&](std::span<const std::uint32_t> batch, BatchWorker& worker) {
    PlannedStoredBytes stored(plan, worker);
    auto results = read_batch<FileContents>(
        database_, batch, stop,
        [&](const DatFileEntry& entry, std::size_t position) -> std::optional<FileContents> {
          if (in_pieces(entry)) return std::nullopt;
          if (auto added = stored.add(entry, position); !added) {
            return std::unexpected(std::move(added).error());
          }
          return FileContents{};
        });
    if (auto read = stored.read(); !read) {
      if (stop.requested()) return results;
      return read_through_window(batch, worker);
    }
    stored.hand_over(
        [&](const DatFileEntry& entry, std::size_t position, std::vector<std::uint8_t> bytes) {
          results[position] = decoded(entry, std::move(bytes));
        });
    return results;
  };
  // Files in pieces are read on this thread, through a window of their own.
  ReadWindow pieces_window(plan.chains.file(), plan.chains.file_length(), &stop);
  const auto visit_one = [&](std::uint32_t id, const DatFileEntry* entry,
                             std::optional<FileContents> result) {
    if (result) return visit(id, std::move(*result));
    ChainPieces pieces(plan.layout, pieces_window, *entry, contents);
    return visit_large(id, pieces);
  };
  const auto read = [&](std::span<const std::uint32_t> batch, BatchWorker& worker) {
    return plan.links ? read_planned(batch, worker) : read_through_window(batch, worker);
  };
  read_in_batches<FileContents>(database_, options_, plan, READ_AHEAD_THREADS, ids, cost, read,
                                visit_one);
}

void BulkReader::read_files_into(std::span<const std::uint32_t> ids, BulkContents contents,
                                 const FileMemory& memory, const WrittenFileVisitor& visit) const {
  if (ids.empty()) return;
  ReadStop stop(options_.interrupted);
  const ReadPlan plan = plan_reading(database_, options_, ids, stop);
  const bool plain = contents != BulkContents::Stored;
  const auto cost = [&](const DatFileEntry& entry) { return most_bytes(entry, plain); };
  // Compressed files turned into plain bytes are read into buffers of the
  // reader's own and decompressed into their memory, which is asked for
  // once their stored bytes tell their size.
  const auto decompressed = [&](const DatFileEntry& entry) {
    return plain && entry.is_compressed();
  };
  const auto no_memory = [](const DatFileEntry& entry) {
    return std::unexpected(allocation_failure(
        fmt::format("the memory given for file {:08X} of {} bytes", entry.id, entry.size)));
  };
  // What a batch's files became, by position: each written in its memory,
  // or, for one to be decompressed, its stored bytes.
  struct BatchFile {
    FileDestination destination;
    std::optional<WrittenFile> written;
    FileContents stored;
  };
  // Engaged once the batch's bookkeeping is made.
  using BatchFiles = std::vector<std::optional<BatchFile>>;
  // Reads `files` into their memory, or into `stored` for those to be
  // decompressed: through the window, file by file.
  const auto read_through_window = [&](BatchFiles& files, std::span<const std::uint32_t> batch,
                                       BatchWorker& worker) {
    read_batch<WrittenFile>(
        database_, batch, stop,
        [&](const DatFileEntry& entry, std::size_t position) -> std::optional<WrittenFile> {
          BatchFile& file = *files[position];
          if (decompressed(entry)) {
            file.stored = stored_bytes(plan.layout, worker.window, entry);
          } else if (file.destination.memory == nullptr && entry.size > 0) {
            file.written = no_memory(entry);
          } else {
            const std::span into(file.destination.memory, entry.size);
            auto read = stored_bytes_into(plan.layout, worker.window, entry, into);
            file.written = read ? WrittenFile(into) : std::unexpected(read.error());
          }
          return std::nullopt;
        });
  };
  // With the links known: every chain walked first, then the batch's payload
  // read by planned reads; should a read fail, through the window.
  const auto read_planned = [&](BatchFiles& files, std::span<const std::uint32_t> batch,
                                BatchWorker& worker) {
    PlannedStoredBytes noted(plan, worker);
    read_batch<WrittenFile>(
        database_, batch, stop,
        [&](const DatFileEntry& entry, std::size_t position) -> std::optional<WrittenFile> {
          BatchFile& file = *files[position];
          if (!decompressed(entry) && file.destination.memory == nullptr && entry.size > 0) {
            file.written = no_memory(entry);
            return std::nullopt;
          }
          auto added = noted.add(entry, position, file.destination.memory);
          if (!added && decompressed(entry)) {
            file.stored = std::unexpected(std::move(added).error());
          } else if (!added) {
            file.written = std::unexpected(std::move(added).error());
          }
          return std::nullopt;
        });
    if (auto read = noted.read(); !read) {
      if (!stop.requested()) read_through_window(files, batch, worker);
      return;
    }
    noted.hand_over(
        [&](const DatFileEntry& entry, std::size_t position, std::vector<std::uint8_t> bytes) {
          BatchFile& file = *files[position];
          if (decompressed(entry)) {
            file.stored = std::move(bytes);
          } else {
            file.written = std::span(file.destination.memory, file.destination.size);
          }
        });
  };
  // Asks memory for the files of `positions`; false when the reading is to stop.
  const auto give_memory = [&](BatchFiles& files, std::span<const std::size_t> positions) {
    if (positions.empty()) return true;
    std::vector<FileDestination> destinations;
    destinations.reserve(positions.size());
    for (const std::size_t position : positions)
      destinations.push_back(files[position]->destination);
    if (!memory(destinations)) {
      stop.request();
      return false;
    }
    for (std::size_t index = 0; index < positions.size(); ++index) {
      files[positions[index]]->destination.memory = destinations[index].memory;
    }
    return true;
  };
  const auto read = [&](std::span<const std::uint32_t> batch, BatchWorker& worker) {
    BatchFiles files(batch.size());
    std::vector<std::size_t> sized_by_index;
    for (std::size_t position = 0; position < batch.size(); ++position) {
      BatchFile& file = files[position].emplace();
      file.destination.id = batch[position];
      const DatFileEntry* entry = database_.entries().find(batch[position]);
      if (entry == nullptr) {
        file.written = std::unexpected(DatError::NotFound{batch[position]});
      } else if (!decompressed(*entry)) {
        file.destination.size = entry->size;
        sized_by_index.push_back(position);
      }
    }
    if (!give_memory(files, sized_by_index)) return files;
    if (plan.links) {
      read_planned(files, batch, worker);
    } else {
      read_through_window(files, batch, worker);
    }
    std::vector<std::size_t> sized_by_stream;
    for (std::size_t position = 0; position < batch.size(); ++position) {
      BatchFile& file = *files[position];
      if (file.written) continue;
      const DatFileEntry* entry = database_.entries().find(batch[position]);
      if (entry == nullptr || !decompressed(*entry)) continue;
      if (!file.stored) {
        file.written = std::unexpected(file.stored.error());
        continue;
      }
      file.destination.size = lrs_output_limit(*file.stored);
      sized_by_stream.push_back(position);
    }
    if (!give_memory(files, sized_by_stream)) return files;
    for (const std::size_t position : sized_by_stream) {
      BatchFile& file = *files[position];
      const std::span<const std::uint8_t> stored = *file.stored;
      if (file.destination.memory == nullptr && file.destination.size > 0) {
        file.written = no_memory(*database_.entries().find(batch[position]));
        continue;
      }
      const std::span into(file.destination.memory, file.destination.size);
      const std::size_t produced =
          decode_lrs_into(stored, into, available_lrs_group_decodings().front());
      const std::optional<std::uint32_t> declared = utils::lrs_declared_size(stored);
      if (contents == BulkContents::Checked && declared && produced != *declared) {
        file.written = std::unexpected(DatError::DecompressionFailed{
            .file_id = file.destination.id, .declared_size = *declared, .produced_size = produced});
      } else {
        file.written = into.first(produced);
      }
      file.stored = FileContents{};
    }
    return files;
  };
  const auto visit_one = [&](std::uint32_t, const DatFileEntry*, std::optional<BatchFile> file) {
    if (!file || !file->written) return false;
    return visit(file->destination, std::move(*file->written));
  };
  read_in_batches<BatchFile>(database_, options_, plan, READ_AHEAD_THREADS, ids, cost, read,
                             visit_one);
}

void BulkReader::check_files(std::span<const std::uint32_t> ids,
                             const FileCheckVisitor& visit) const {
  if (ids.empty()) return;
  ReadStop stop(options_.interrupted);
  const ReadPlan plan = plan_reading(database_, options_, ids, stop);
  const auto large = [&](const DatFileEntry& entry) {
    return entry.is_compressed() && most_bytes(entry, true) > options_.largest_whole_file;
  };
  const auto check_large = [&](const DatFileEntry& entry, BatchWorker& worker) {
    ChainPieces pieces(plan.layout, worker.window, entry, BulkContents::Checked);
    return pieces.read([](std::span<const std::uint8_t>) { return true; });
  };
  const auto sizes_of = [](const DatFileEntry& entry, FileContents stored) -> FileCheck {
    auto decoded = decoded_file(entry, std::move(stored), true);
    if (!decoded) return std::unexpected(std::move(decoded).error());
    return FileSizes{entry.size, decoded->size()};
  };
  // Through the window, file by file.
  const auto check_through_window = [&](std::span<const std::uint32_t> batch, BatchWorker& worker) {
    return read_batch<FileCheck>(
        database_, batch, stop,
        [&](const DatFileEntry& entry, std::size_t) -> std::optional<FileCheck> {
          if (large(entry)) return check_large(entry, worker);
          if (entry.is_compressed()) {
            return sizes_of(entry, stored_bytes(plan.layout, worker.window, entry));
          }
          auto walked = check_chain(plan.layout, worker.window, entry, worker.walkers.front());
          if (!walked) return std::unexpected(std::move(walked).error());
          return FileSizes{entry.size, entry.size};
        });
  };
  // With the links known: a file stored plain is checked by its walk alone,
  // since the pass read every byte, walks taken INTERLEAVED_WALKS at a time;
  // compressed files are read by planned reads, and, should a read fail,
  // through the window.
  const auto check_planned = [&](std::span<const std::uint32_t> batch, BatchWorker& worker) {
    PlannedStoredBytes stored(plan, worker);
    std::vector<PendingFile> walked_alone;
    auto results = read_batch<FileCheck>(
        database_, batch, stop,
        [&](const DatFileEntry& entry, std::size_t position) -> std::optional<FileCheck> {
          if (large(entry)) return check_large(entry, worker);
          if (!entry.is_compressed()) {
            walked_alone.push_back(PendingFile{&entry, position});
            return std::nullopt;
          }
          if (auto added = stored.add(entry, position); !added) {
            return std::unexpected(std::move(added).error());
          }
          return FileSizes{};
        });
    check_interleaved(plan, worker, walked_alone, results);
    if (auto read = stored.read(); !read) {
      if (stop.requested()) return results;
      return check_through_window(batch, worker);
    }
    stored.hand_over(
        [&](const DatFileEntry& entry, std::size_t position, std::vector<std::uint8_t> bytes) {
          results[position] = sizes_of(entry, std::move(bytes));
        });
    return results;
  };
  // Only compressed files are held, the larger ones not even whole.
  const auto cost = [&](const DatFileEntry& entry) {
    return entry.is_compressed() && !large(entry) ? most_bytes(entry, true) : 0;
  };
  const auto visit_one = [&](std::uint32_t id, const DatFileEntry*,
                             std::optional<FileCheck> check) {
    return visit(id, std::move(*check));
  };
  const auto check = [&](std::span<const std::uint32_t> batch, BatchWorker& worker) {
    return plan.links ? check_planned(batch, worker) : check_through_window(batch, worker);
  };
  BulkReaderOptions checking = options_;
  checking.batch_files = std::min(checking.batch_files, CHECK_BATCH_FILES);
  read_in_batches<FileCheck>(database_, checking, plan, half_the_processors(MOST_CHECK_THREADS),
                             ids, cost, check, visit_one);
}

}  // namespace brackenmoor_dat
