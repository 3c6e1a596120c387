#include "archive_comparison.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "file_damage.hpp"
#include "file_queue.hpp"
#include "id_text.hpp"

namespace brackenmoor_dat::explorer {

namespace {

// The flag bits beside the compressed flag.
constexpr std::uint32_t OTHER_FLAGS = ~COMPRESSED_FLAG;
// Processors a slice keeps busy: a thread reading each archive, and for each
// a thread reading ahead.
constexpr unsigned PROCESSORS_PER_SLICE = 4;
constexpr std::size_t MOST_SLICES_BY_DEFAULT = 3;

// What the slices of one comparison share: the archives, the options, the
// caller's callback (called one at a time) and whether every slice must stop.
struct SharedComparison {
  const ComparedArchive& old_archive;
  const ComparedArchive& new_archive;
  const ComparisonOptions& options;
  const std::function<void()>& file_compared;
  std::mutex file_compared_mutex{};
  std::atomic<bool> stop = false;
};

// What one slice found.
struct SliceResult {
  std::vector<FileDifference> differences;
  std::optional<ComparisonFailure> failure;
  std::exception_ptr exception;
};

// Compares the files of one slice as they arrive, one pair at a time, and
// collects what differs.
class PairComparer {
 public:
  PairComparer(SharedComparison& shared, SliceResult& result) : shared_(shared), result_(result) {}

  // Compares file `id` as read from each archive. False, so that the reading
  // stops, once a file could not be read (the result's failure then says
  // which), at the first difference in content when the options ask to stop
  // there, and once another slice stopped for either reason.
  bool compare(std::uint32_t id, const FileContents& old_contents,
               const FileContents& new_contents);

 private:
  // Whether `contents` is a failure that is not damage; if so, records it.
  bool failed(std::uint32_t id, const FileContents& contents, const ComparedArchive& archive);
  // What the contents of both archives show, if they differ or the entries do.
  std::optional<FileChange> change_of(const DatFileEntry& old_entry, const DatFileEntry& new_entry,
                                      const FileContents& old_contents,
                                      const FileContents& new_contents) const;
  void report_file_compared();

  SharedComparison& shared_;
  SliceResult& result_;
};

bool PairComparer::failed(std::uint32_t id, const FileContents& contents,
                          const ComparedArchive& archive) {
  if (contents || is_damaged_file(contents.error())) return false;
  result_.failure =
      ComparisonFailure{fmt::format("reading file {} of {}", format_id(id), archive.name),
                        contents.error().message()};
  return true;
}

std::optional<FileChange> PairComparer::change_of(const DatFileEntry& old_entry,
                                                  const DatFileEntry& new_entry,
                                                  const FileContents& old_contents,
                                                  const FileContents& new_contents) const {
  if (!old_contents || !new_contents) return FileChange::Damaged;
  if (*old_contents != *new_contents) return FileChange::ContentChanged;
  if (!changed_fields(old_entry, new_entry).empty()) return FileChange::MetadataOnly;
  return std::nullopt;
}

void PairComparer::report_file_compared() {
  if (!shared_.file_compared) return;
  const std::lock_guard lock(shared_.file_compared_mutex);
  shared_.file_compared();
}

bool PairComparer::compare(std::uint32_t id, const FileContents& old_contents,
                           const FileContents& new_contents) {
  if (shared_.stop) return false;
  if (failed(id, old_contents, shared_.old_archive) ||
      failed(id, new_contents, shared_.new_archive)) {
    shared_.stop = true;
    return false;
  }
  const DatFileEntry& old_entry = *shared_.old_archive.database.entries().find(id);
  const DatFileEntry& new_entry = *shared_.new_archive.database.entries().find(id);
  const std::optional<FileChange> change =
      change_of(old_entry, new_entry, old_contents, new_contents);
  report_file_compared();
  if (!change) return true;
  const auto damage = [](const FileContents& contents) -> std::optional<FileDamage> {
    if (contents) return std::nullopt;
    return FileDamage{damage_reason(contents.error()), contents.error().message()};
  };
  FileDifference difference{
      .id = id, .change = *change, .old_entry = old_entry, .new_entry = new_entry};
  if (*change == FileChange::ContentChanged) {
    difference.old_plain_size = old_contents->size();
    difference.new_plain_size = new_contents->size();
  } else if (*change == FileChange::Damaged) {
    difference.old_damage = damage(old_contents);
    difference.new_damage = damage(new_contents);
  }
  result_.differences.push_back(std::move(difference));
  if (*change != FileChange::MetadataOnly && shared_.options.stop_at_first_content_difference) {
    shared_.stop = true;
    return false;
  }
  return true;
}

// The end (exclusive) of the part of `ids` that starts at `begin` and holds
// about `bytes` stored bytes in the larger of the two archives, at most
// `most_files` files and at least one.
std::size_t part_end(const SharedComparison& shared, std::span<const std::uint32_t> ids,
                     std::size_t begin, std::uint64_t bytes, std::size_t most_files) {
  std::uint64_t taken = 0;
  std::size_t end = begin;
  while (end < ids.size() && end - begin < most_files) {
    const std::uint64_t size = std::max(shared.old_archive.database.entries().find(ids[end])->size,
                                        shared.new_archive.database.entries().find(ids[end])->size);
    if (end > begin && taken + size > bytes) break;
    taken += size;
    ++end;
  }
  return end;
}

// Compares `ids` (held by both archives) with the old archive read on a
// second thread, handing its files over through a bounded queue. False when
// no thread could be started, before anything was read.
bool compare_beside_reader(SharedComparison& shared, std::span<const std::uint32_t> ids,
                           PairComparer& comparer) {
  const ComparisonOptions& options = shared.options;
  FileQueue queue(options.most_bytes_between, options.most_files_between);
  std::exception_ptr reader_failure;
  std::thread reader;
  try {
    reader = std::thread([&] {
      try {
        BulkReader(shared.old_archive.database, options.reader)
            .read_files(ids, BulkContents::Checked, [&](std::uint32_t id, FileContents contents) {
              return queue.push(id, std::move(contents));
            });
      } catch (...) {
        reader_failure = std::current_exception();
      }
      queue.finish();
    });
  } catch (const std::system_error&) {
    return false;
  }
  try {
    BulkReader(shared.new_archive.database, options.reader)
        .read_files(ids, BulkContents::Checked, [&](std::uint32_t id, FileContents contents) {
          std::optional<QueuedFile> old_file = queue.pop();
          // The reader of the old archive stopped early: it threw.
          if (!old_file) return false;
          return comparer.compare(id, old_file->contents, contents);
        });
  } catch (...) {
    queue.close();
    reader.join();
    throw;
  }
  queue.close();
  reader.join();
  if (reader_failure) std::rethrow_exception(reader_failure);
  return true;
}

// Compares `ids` (held by both archives) in turns on this thread: each turn's
// files read from the old archive and held, then read from the new one and
// compared.
void compare_in_turns(SharedComparison& shared, std::span<const std::uint32_t> ids,
                      PairComparer& comparer) {
  const ComparisonOptions& options = shared.options;
  std::vector<FileContents> old_files;
  for (std::size_t begin = 0; begin < ids.size();) {
    const std::size_t end =
        part_end(shared, ids, begin, options.most_bytes_between, options.most_files_between);
    const auto turn = ids.subspan(begin, end - begin);
    old_files.clear();
    BulkReader(shared.old_archive.database, options.reader)
        .read_files(turn, BulkContents::Checked, [&](std::uint32_t, FileContents contents) {
          old_files.push_back(std::move(contents));
          return true;
        });
    std::size_t position = 0;
    bool going_on = true;
    BulkReader(shared.new_archive.database, options.reader)
        .read_files(turn, BulkContents::Checked, [&](std::uint32_t id, FileContents contents) {
          going_on = comparer.compare(id, old_files[position++], contents);
          return going_on;
        });
    if (!going_on) return;
    begin = end;
  }
}

// Compares one slice of the files both archives hold, beside a reader of the
// old archive or, without a thread for it, in turns; any exception is kept
// in the result.
void compare_slice(SharedComparison& shared, std::span<const std::uint32_t> ids,
                   SliceResult& result) noexcept {
  try {
    PairComparer comparer(shared, result);
    if (!shared.options.second_thread || !compare_beside_reader(shared, ids, comparer)) {
      compare_in_turns(shared, ids, comparer);
    }
  } catch (...) {
    result.exception = std::current_exception();
    shared.stop = true;
  }
}

// `ids` cut into at most options.most_slices slices of about equal stored
// bytes, each of options.least_slice_bytes at least (but one).
std::vector<std::span<const std::uint32_t>> slices_of(const SharedComparison& shared,
                                                      std::span<const std::uint32_t> ids) {
  const ComparisonOptions& options = shared.options;
  std::uint64_t total = 0;
  for (const std::uint32_t id : ids) {
    total += std::max(shared.old_archive.database.entries().find(id)->size,
                      shared.new_archive.database.entries().find(id)->size);
  }
  const std::uint64_t by_size = total / std::max<std::uint64_t>(options.least_slice_bytes, 1);
  const std::uint64_t count =
      std::clamp<std::uint64_t>(by_size, 1, std::max<std::size_t>(options.most_slices, 1));
  const std::uint64_t slice_bytes = (total + count - 1) / count;
  std::vector<std::span<const std::uint32_t>> slices;
  for (std::size_t begin = 0; begin < ids.size();) {
    const std::size_t end = slices.size() + 1 == count
                                ? ids.size()
                                : part_end(shared, ids, begin, slice_bytes, ids.size());
    slices.push_back(ids.subspan(begin, end - begin));
    begin = end;
  }
  return slices;
}

// Compares each slice on a thread of its own, the first on this one (and any
// whose thread cannot be started after it), and gives their results in order.
std::vector<SliceResult> compare_slices(SharedComparison& shared,
                                        std::span<const std::span<const std::uint32_t>> slices) {
  std::vector<SliceResult> results(slices.size());
  std::vector<std::thread> workers;
  std::vector<std::size_t> left_to_this_thread;
  for (std::size_t slice = 1; slice < slices.size(); ++slice) {
    try {
      workers.emplace_back([&shared, &slices, &results, slice] {
        compare_slice(shared, slices[slice], results[slice]);
      });
    } catch (const std::system_error&) {
      left_to_this_thread.push_back(slice);
    }
  }
  if (!slices.empty()) compare_slice(shared, slices[0], results[0]);
  for (const std::size_t slice : left_to_this_thread) {
    compare_slice(shared, slices[slice], results[slice]);
  }
  for (std::thread& worker : workers) worker.join();
  return results;
}

}  // namespace

std::size_t slices_for_processors() noexcept {
  const unsigned processors = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(processors / PROCESSORS_PER_SLICE, 1, MOST_SLICES_BY_DEFAULT);
}

std::vector<EntryField> changed_fields(const DatFileEntry& old_entry,
                                       const DatFileEntry& new_entry) {
  std::vector<EntryField> fields;
  if (old_entry.is_compressed() != new_entry.is_compressed()) {
    fields.push_back(EntryField::Compression);
  }
  if ((old_entry.bit_flags & OTHER_FLAGS) != (new_entry.bit_flags & OTHER_FLAGS)) {
    fields.push_back(EntryField::Flags);
  }
  if (old_entry.size != new_entry.size) fields.push_back(EntryField::StoredSize);
  if (old_entry.timestamp != new_entry.timestamp) fields.push_back(EntryField::Timestamp);
  if (old_entry.version != new_entry.version) fields.push_back(EntryField::Version);
  return fields;
}

std::size_t ArchiveComparison::count(FileChange change) const noexcept {
  return static_cast<std::size_t>(std::ranges::count(differences, change, &FileDifference::change));
}

bool ArchiveComparison::same_contents() const noexcept {
  return count(FileChange::MetadataOnly) == differences.size();
}

std::expected<ArchiveComparison, ComparisonFailure> compare_archives(
    const ComparedArchive& old_archive, const ComparedArchive& new_archive,
    std::span<const std::uint32_t> ids, const std::function<void()>& file_compared,
    const ComparisonOptions& options) {
  ArchiveComparison comparison;
  std::vector<std::uint32_t> common_ids;
  for (const std::uint32_t id : ids) {
    const DatFileEntry* old_entry = old_archive.database.entries().find(id);
    const DatFileEntry* new_entry = new_archive.database.entries().find(id);
    if (old_entry == nullptr && new_entry == nullptr) continue;
    ++comparison.files_compared;
    if (old_entry != nullptr && new_entry != nullptr) {
      common_ids.push_back(id);
    } else if (new_entry != nullptr) {
      comparison.differences.push_back(
          {.id = id, .change = FileChange::Added, .new_entry = *new_entry});
    } else {
      comparison.differences.push_back(
          {.id = id, .change = FileChange::Removed, .old_entry = *old_entry});
    }
  }
  if (options.stop_at_first_content_difference && !comparison.same_contents()) {
    return comparison;
  }

  SharedComparison shared{.old_archive = old_archive,
                          .new_archive = new_archive,
                          .options = options,
                          .file_compared = file_compared};
  const auto slices = slices_of(shared, common_ids);
  std::vector<SliceResult> results = compare_slices(shared, slices);
  for (SliceResult& result : results) {
    if (result.exception) std::rethrow_exception(result.exception);
  }
  for (SliceResult& result : results) {
    if (result.failure) return std::unexpected(std::move(*result.failure));
    comparison.differences.insert(comparison.differences.end(),
                                  std::make_move_iterator(result.differences.begin()),
                                  std::make_move_iterator(result.differences.end()));
  }
  std::ranges::sort(comparison.differences, {}, &FileDifference::id);
  return comparison;
}

}  // namespace brackenmoor_dat::explorer
