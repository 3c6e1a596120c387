#include "archive_comparison.hpp"

#include <algorithm>
#include <exception>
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

// Compares the files both archives hold as they arrive, one pair at a time,
// and collects what differs.
class PairComparer {
 public:
  PairComparer(const ComparedArchive& old_archive, const ComparedArchive& new_archive,
               const std::function<void()>& file_compared, bool stop_at_first_content_difference,
               ArchiveComparison& comparison)
      : old_archive_(old_archive),
        new_archive_(new_archive),
        file_compared_(file_compared),
        stop_at_first_content_difference_(stop_at_first_content_difference),
        comparison_(comparison) {}

  // Compares file `id` as read from each archive; false once a file could not
  // be read (failure() then says which), or at the first difference in
  // content when asked to stop there, so that the reading stops.
  bool compare(std::uint32_t id, const FileContents& old_contents,
               const FileContents& new_contents);

  const std::optional<ComparisonFailure>& failure() const noexcept { return failure_; }

 private:
  // Whether `contents` is a failure that is not damage; if so, records it.
  bool failed(std::uint32_t id, const FileContents& contents, const ComparedArchive& archive);

  const ComparedArchive& old_archive_;
  const ComparedArchive& new_archive_;
  const std::function<void()>& file_compared_;
  const bool stop_at_first_content_difference_;
  ArchiveComparison& comparison_;
  std::optional<ComparisonFailure> failure_;
};

bool PairComparer::failed(std::uint32_t id, const FileContents& contents,
                          const ComparedArchive& archive) {
  if (contents || is_damaged_file(contents.error())) return false;
  failure_ = ComparisonFailure{fmt::format("reading file {} of {}", format_id(id), archive.name),
                               contents.error().message()};
  return true;
}

bool PairComparer::compare(std::uint32_t id, const FileContents& old_contents,
                           const FileContents& new_contents) {
  if (failed(id, old_contents, old_archive_) || failed(id, new_contents, new_archive_)) {
    return false;
  }
  FileDifference difference{.id = id,
                            .old_entry = *old_archive_.database.entries().find(id),
                            .new_entry = *new_archive_.database.entries().find(id)};
  const auto damage = [](const FileContents& contents) -> std::optional<FileDamage> {
    if (contents) return std::nullopt;
    return FileDamage{damage_reason(contents.error()), contents.error().message()};
  };
  if (!old_contents || !new_contents) {
    difference.change = FileChange::Damaged;
    difference.old_damage = damage(old_contents);
    difference.new_damage = damage(new_contents);
  } else if (*old_contents != *new_contents) {
    difference.change = FileChange::ContentChanged;
    difference.old_plain_size = old_contents->size();
    difference.new_plain_size = new_contents->size();
  } else if (!changed_fields(*difference.old_entry, *difference.new_entry).empty()) {
    difference.change = FileChange::MetadataOnly;
  } else {
    if (file_compared_) file_compared_();
    return true;
  }
  const bool same_contents = difference.change == FileChange::MetadataOnly;
  comparison_.differences.push_back(std::move(difference));
  if (file_compared_) file_compared_();
  return same_contents || !stop_at_first_content_difference_;
}

// The end (exclusive) of the turn of `ids` that starts at `begin` when the
// files are compared in turns: about options.most_bytes_between stored
// bytes in the larger of the two archives, at least one file.
std::size_t turn_end(const ComparedArchive& old_archive, const ComparedArchive& new_archive,
                     std::span<const std::uint32_t> ids, std::size_t begin,
                     const ComparisonOptions& options) {
  std::uint64_t bytes = 0;
  std::size_t end = begin;
  while (end < ids.size() && end - begin < options.most_files_between) {
    const std::uint64_t size = std::max(old_archive.database.entries().find(ids[end])->size,
                                        new_archive.database.entries().find(ids[end])->size);
    if (end > begin && bytes + size > options.most_bytes_between) break;
    bytes += size;
    ++end;
  }
  return end;
}

// Compares `ids` (held by both archives) with the old archive read on a
// second thread, handing its files over through a bounded queue. False when
// no thread could be started, before anything was read.
bool compare_beside_reader(const ComparedArchive& old_archive, const ComparedArchive& new_archive,
                           std::span<const std::uint32_t> ids, const ComparisonOptions& options,
                           PairComparer& comparer) {
  FileQueue queue(options.most_bytes_between, options.most_files_between);
  std::exception_ptr reader_failure;
  std::thread reader;
  try {
    reader = std::thread([&] {
      try {
        BulkReader(old_archive.database, options.reader)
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
    BulkReader(new_archive.database, options.reader)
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
void compare_in_turns(const ComparedArchive& old_archive, const ComparedArchive& new_archive,
                      std::span<const std::uint32_t> ids, const ComparisonOptions& options,
                      PairComparer& comparer) {
  std::vector<FileContents> old_files;
  for (std::size_t begin = 0; begin < ids.size();) {
    const std::size_t end = turn_end(old_archive, new_archive, ids, begin, options);
    const auto turn = ids.subspan(begin, end - begin);
    old_files.clear();
    BulkReader(old_archive.database, options.reader)
        .read_files(turn, BulkContents::Checked, [&](std::uint32_t, FileContents contents) {
          old_files.push_back(std::move(contents));
          return true;
        });
    std::size_t position = 0;
    bool going_on = true;
    BulkReader(new_archive.database, options.reader)
        .read_files(turn, BulkContents::Checked, [&](std::uint32_t id, FileContents contents) {
          going_on = comparer.compare(id, old_files[position++], contents);
          return going_on;
        });
    if (!going_on) return;
    begin = end;
  }
}

}  // namespace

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
  PairComparer comparer(old_archive, new_archive, file_compared,
                        options.stop_at_first_content_difference, comparison);
  if (!options.second_thread ||
      !compare_beside_reader(old_archive, new_archive, common_ids, options, comparer)) {
    compare_in_turns(old_archive, new_archive, common_ids, options, comparer);
  }
  if (comparer.failure()) return std::unexpected(*comparer.failure());
  std::ranges::sort(comparison.differences, {}, &FileDifference::id);
  return comparison;
}

}  // namespace brackenmoor_dat::explorer
