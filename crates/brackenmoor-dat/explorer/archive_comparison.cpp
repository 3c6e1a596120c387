#include "archive_comparison.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "file_stream.hpp"
#include "id_text.hpp"

namespace brackenmoor_dat::explorer {

namespace {

// The flag bits beside the compressed flag.
constexpr std::uint32_t OTHER_FLAGS = ~COMPRESSED_FLAG;
// Processors a slice keeps busy: a thread reading each archive.
constexpr unsigned PROCESSORS_PER_SLICE = 2;
constexpr std::size_t MOST_SLICES_BY_DEFAULT = 6;
// The runs of bytes a slice's stream holds between the reading of the old
// archive and the comparison, which share ComparisonOptions::most_bytes_between.
constexpr std::size_t RUNS_BETWEEN = 4;
// The largest file read whole by readers beside each other: a compressed
// file is decompressed faster whole than in a stream, and one a mebibyte
// long is no more memory than a piece.
constexpr std::uint64_t LARGEST_WHOLE_FILE_BESIDE = std::uint64_t{1} << 20;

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

  // Records what reading file `id` from each archive found: each one's sizes
  // or error, and whether the plain bytes read are the same. False, so that
  // the reading stops, once a file could not be read (the result's failure
  // then says which), at the first difference in content when the options
  // ask to stop there, and once another slice stopped for either reason.
  bool compare(std::uint32_t id, const FileCheck& old_check, const FileCheck& new_check,
               bool same_bytes);

  // Whether every slice is to stop.
  bool stopping() const noexcept { return shared_.stop; }

 private:
  // Whether `check` is a failure that is not damage; if so, records it.
  bool failed(std::uint32_t id, const FileCheck& check, const ComparedArchive& archive);
  // What reading both archives showed, if the files differ or their entries do.
  static std::optional<FileChange> change_of(const DatFileEntry& old_entry,
                                             const DatFileEntry& new_entry,
                                             const FileCheck& old_check, const FileCheck& new_check,
                                             bool same_bytes);
  void report_file_compared();

  SharedComparison& shared_;
  SliceResult& result_;
};

bool PairComparer::failed(std::uint32_t id, const FileCheck& check,
                          const ComparedArchive& archive) {
  if (check || is_damaged_file(check.error())) return false;
  result_.failure = ComparisonFailure{
      fmt::format("reading file {} of {}", format_id(id), archive.name), check.error().message()};
  return true;
}

std::optional<FileChange> PairComparer::change_of(const DatFileEntry& old_entry,
                                                  const DatFileEntry& new_entry,
                                                  const FileCheck& old_check,
                                                  const FileCheck& new_check, bool same_bytes) {
  if (!old_check || !new_check) return FileChange::Damaged;
  if (!same_bytes) return FileChange::ContentChanged;
  if (!changed_fields(old_entry, new_entry).empty()) return FileChange::MetadataOnly;
  return std::nullopt;
}

void PairComparer::report_file_compared() {
  if (!shared_.file_compared) return;
  const std::lock_guard lock(shared_.file_compared_mutex);
  shared_.file_compared();
}

bool PairComparer::compare(std::uint32_t id, const FileCheck& old_check, const FileCheck& new_check,
                           bool same_bytes) {
  if (shared_.stop) return false;
  if (failed(id, old_check, shared_.old_archive) || failed(id, new_check, shared_.new_archive)) {
    shared_.stop = true;
    return false;
  }
  const DatFileEntry& old_entry = *shared_.old_archive.database.entries().find(id);
  const DatFileEntry& new_entry = *shared_.new_archive.database.entries().find(id);
  const std::optional<FileChange> change =
      change_of(old_entry, new_entry, old_check, new_check, same_bytes);
  report_file_compared();
  if (!change) return true;
  const auto damage = [](const FileCheck& check) -> std::optional<FileDamage> {
    if (check) return std::nullopt;
    return file_damage(check.error());
  };
  FileDifference difference{
      .id = id, .change = *change, .old_entry = old_entry, .new_entry = new_entry};
  if (*change == FileChange::ContentChanged) {
    difference.old_plain_size = old_check->plain_size;
    difference.new_plain_size = new_check->plain_size;
  } else if (*change == FileChange::Damaged) {
    difference.old_damage = damage(old_check);
    difference.new_damage = damage(new_check);
  }
  result_.differences.push_back(std::move(difference));
  if (*change != FileChange::MetadataOnly && shared_.options.stop_at_first_content_difference) {
    shared_.stop = true;
    return false;
  }
  return true;
}

// What reading `entry` whole gave, without its bytes.
FileCheck check_of(const DatFileEntry& entry, const FileContents& contents) {
  if (!contents) return std::unexpected(contents.error());
  return FileSizes{entry.size, contents->size()};
}

// Whether `bytes` are the next bytes of the file at the front of `stream`,
// taking as many of its bytes as it has up to their length.
bool next_bytes_match(FileStream& stream, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const std::span<const std::uint8_t> streamed = stream.read(bytes.size());
    if (streamed.empty()) return false;
    if (!std::ranges::equal(streamed, bytes.first(streamed.size()))) return false;
    bytes = bytes.subspan(streamed.size());
  }
  return true;
}

// The stored size of file `id`, held by both archives, in the one where it is larger.
std::uint64_t larger_stored_size(const SharedComparison& shared, std::uint32_t id) {
  return std::max(shared.old_archive.database.entries().find(id)->size,
                  shared.new_archive.database.entries().find(id)->size);
}

// The end (exclusive) of the part of `ids` that starts at `begin` and holds
// about `bytes` stored bytes in the larger of the two archives, at most
// `most_files` files and at least one.
std::size_t part_end(const SharedComparison& shared, std::span<const std::uint32_t> ids,
                     std::size_t begin, std::uint64_t bytes, std::size_t most_files) {
  std::uint64_t taken = 0;
  std::size_t end = begin;
  while (end < ids.size() && end - begin < most_files) {
    const std::uint64_t size = larger_stored_size(shared, ids[end]);
    if (end > begin && taken + size > bytes) break;
    taken += size;
    ++end;
  }
  return end;
}

// How the readers beside each other read: files larger than
// LARGEST_WHOLE_FILE_BESIDE in pieces, so that no large file is held whole,
// and without read-ahead, as the pieces are read on the calling thread.
BulkReaderOptions reading_beside(const BulkReaderOptions& reader) {
  BulkReaderOptions options = reader;
  options.largest_whole_file = std::min(options.largest_whole_file, LARGEST_WHOLE_FILE_BESIDE);
  options.read_ahead = false;
  return options;
}

// Writes the plain bytes of `ids` of the old archive into `stream`, file by
// file, as they are read.
void stream_old_files(const SharedComparison& shared, std::span<const std::uint32_t> ids,
                      FileStream& stream) {
  const auto& entries = shared.old_archive.database.entries();
  BulkReader(shared.old_archive.database, reading_beside(shared.options.reader))
      .read_files(
          ids, BulkContents::Checked,
          [&](std::uint32_t id, FileContents contents) {
            FileCheck check = check_of(*entries.find(id), contents);
            if (contents && !stream.write(std::move(*contents))) return false;
            return stream.end_file(id, std::move(check));
          },
          [&](std::uint32_t id, FilePieces& pieces) {
            FileCheck check = pieces.read(
                [&](std::span<const std::uint8_t> piece) { return stream.write(piece); });
            return stream.end_file(id, std::move(check));
          });
}

// Compares `ids` (held by both archives) with the old archive read on a
// second thread, its plain bytes streamed to this one and compared, piece by
// piece, with those of the new archive as they are read. False when no
// thread could be started, before anything was read.
bool compare_beside_reader(SharedComparison& shared, std::span<const std::uint32_t> ids,
                           PairComparer& comparer) {
  const ComparisonOptions& options = shared.options;
  FileStream stream(std::max<std::size_t>(options.most_bytes_between / RUNS_BETWEEN, 1),
                    std::max<std::size_t>(options.most_files_between / RUNS_BETWEEN, 1),
                    RUNS_BETWEEN);
  std::exception_ptr reader_failure;
  std::thread reader;
  try {
    reader = std::thread([&] {
      try {
        stream_old_files(shared, ids, stream);
      } catch (...) {
        reader_failure = std::current_exception();
      }
      stream.finish();
    });
  } catch (const std::system_error&) {
    return false;
  }
  // Compares file `id`, whose plain bytes from the new archive were all
  // matched against the stream (`same_bytes`) or not, and whose reading gave
  // `new_check`, with the old one at the front of the stream.
  const auto compare_with_old = [&](std::uint32_t id, const FileCheck& new_check, bool same_bytes) {
    // Bytes of the old file beyond those of the new one.
    if (same_bytes && !stream.read(1).empty()) same_bytes = false;
    const std::optional<StreamedFileEnd> old_end = stream.take_end();
    // The reader of the old archive stopped early: it threw.
    if (!old_end) return false;
    return comparer.compare(id, old_end->check, new_check, same_bytes);
  };
  const auto& entries = shared.new_archive.database.entries();
  try {
    BulkReader(shared.new_archive.database, reading_beside(options.reader))
        .read_files(
            ids, BulkContents::Checked,
            [&](std::uint32_t id, FileContents contents) {
              const bool same_bytes = contents && next_bytes_match(stream, *contents);
              return compare_with_old(id, check_of(*entries.find(id), contents), same_bytes);
            },
            [&](std::uint32_t id, FilePieces& pieces) {
              bool same_bytes = true;
              const FileCheck check = pieces.read([&](std::span<const std::uint8_t> piece) {
                // Once they differ, the rest is read only for its size and damage.
                if (same_bytes) same_bytes = next_bytes_match(stream, piece);
                return !comparer.stopping();
              });
              if (comparer.stopping()) return false;
              return compare_with_old(id, check, same_bytes);
            });
  } catch (...) {
    stream.close();
    reader.join();
    throw;
  }
  stream.close();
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
          const FileContents& old_contents = old_files[position++];
          const DatFileEntry& entry = *shared.new_archive.database.entries().find(id);
          going_on = comparer.compare(
              id, check_of(*shared.old_archive.database.entries().find(id), old_contents),
              check_of(entry, contents), old_contents && contents && *old_contents == *contents);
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
  for (const std::uint32_t id : ids) total += larger_stored_size(shared, id);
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
