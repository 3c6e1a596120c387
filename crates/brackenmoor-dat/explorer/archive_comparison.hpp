// Archive comparison: what changed, file by file, between two versions of an
// archive. The files both hold are read out of both with the bulk reader at
// once and compared byte for byte as they come: cut into slices of about
// equal size, each compared on two threads of its own, one reading the old
// archive's files and streaming their plain bytes to the other, which reads
// the new archive's and compares each piece with the streamed bytes as it
// arrives. Files up to a mebibyte are read whole (a compressed one is then
// decompressed at once, which is faster than in a stream), larger ones in
// pieces. The two readers of a slice are given the same ids in the same
// order, so their files come back paired however differently the two
// archives lay them out. Memory stays bounded by the readers' windows, a
// mebibyte or a piece of each side's file in hand, and the bytes streamed
// between them (ComparisonOptions), whatever the archives' and the files'
// sizes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <brackenmoor_dat/brackenmoor_dat.hpp>
#include <brackenmoor_dat/bulk_reader.hpp>

#include "file_damage.hpp"

namespace brackenmoor_dat::explorer {

// How a file differs between the old archive and the new one.
enum class FileChange {
  // Only the new archive holds it.
  Added,
  // Only the old archive holds it.
  Removed,
  // Both hold it, and its plain bytes (decompressed) differ.
  ContentChanged,
  // Both hold it with the same plain bytes, but its entry's flags, stored
  // size, timestamp or version differ (the offset of its chain is not compared).
  MetadataOnly,
  // Both hold it, and it cannot be read whole in one of them or both.
  Damaged,
};

// A field of a directory entry that a comparison looks at.
enum class EntryField {
  // The compressed flag, bit 0 of the flags.
  Compression,
  // The other flag bits.
  Flags,
  StoredSize,
  Timestamp,
  Version,
};

// The fields of `new_entry` that differ from those of `old_entry`, in the
// order of EntryField.
std::vector<EntryField> changed_fields(const DatFileEntry& old_entry,
                                       const DatFileEntry& new_entry);

// One file that is not the same in both archives.
struct FileDifference {
  std::uint32_t id = 0;
  FileChange change = FileChange::ContentChanged;
  // The file's entry in each archive; absent where the archive lacks it.
  std::optional<DatFileEntry> old_entry = std::nullopt;
  std::optional<DatFileEntry> new_entry = std::nullopt;
  // With ContentChanged, the plain sizes read from each archive.
  std::uint64_t old_plain_size = 0;
  std::uint64_t new_plain_size = 0;
  // With Damaged, the damage found in each archive (in one of them at least).
  std::optional<FileDamage> old_damage = std::nullopt;
  std::optional<FileDamage> new_damage = std::nullopt;
};

// What comparing two archives found.
struct ArchiveComparison {
  // The files compared: the ids selected that either archive holds.
  std::size_t files_compared = 0;
  // The files that are not the same, in ascending id order.
  std::vector<FileDifference> differences;

  // How many differences are of `change`.
  std::size_t count(FileChange change) const noexcept;
  // The files compared that are the same in both archives.
  std::size_t unchanged() const noexcept { return files_compared - differences.size(); }
  // Whether the archives hold the same files with the same plain bytes: no
  // difference but MetadataOnly ones.
  bool same_contents() const noexcept;
};

// An archive being compared, and the name messages give it (its path).
struct ComparedArchive {
  const DatDatabase& database;
  std::string_view name;
};

// Why a comparison stopped: a file that could not be read for another reason
// than damage to it (is_damaged_file), what was being done
// ("reading file 0x30000000 of new.dat") and the error's message.
struct ComparisonFailure {
  std::string what;
  std::string message;
};

// How many slices a comparison is cut into by default: one for every two
// processors (each slice keeps two threads busy), from one to six.
std::size_t slices_for_processors() noexcept;

// How a comparison divides its work and its memory. Small batches keep what
// is compared in the processor's caches between its reading and its
// comparison; the slices keep several processors at the work.
struct ComparisonOptions {
  // How each archive's bulk readers read. Beside a second thread, files that
  // may be larger than a mebibyte (or reader.largest_whole_file, if smaller)
  // are read in pieces, and without read-ahead, as the pieces are read on the
  // reading thread.
  BulkReaderOptions reader{.batch_bytes = std::size_t{1} << 20};
  // The most held, in each slice, between the reading of the old archive and
  // the comparison: plain bytes (a file read whole may pass in its own memory,
  // up to a mebibyte) and files. Without a second thread, the bytes and files
  // of each turn (a single larger file is held whole).
  std::size_t most_bytes_between = std::size_t{2} << 20;
  std::size_t most_files_between = 4096;
  // The files both archives hold are cut into at most this many slices (at
  // least one), of at least least_slice_bytes stored bytes each but one.
  std::size_t most_slices = slices_for_processors();
  std::uint64_t least_slice_bytes = std::uint64_t{32} << 20;
  // Reads the old archive of each slice on a thread of its own; without one
  // (or when no thread can be started), the slice's files are compared in
  // turns of about most_bytes_between stored bytes, each read from the old
  // archive, then from the new.
  bool second_thread = true;
  // Stops at the first file found added, removed, changed in content or
  // damaged (before any is read when a file was added or removed): the
  // comparison then lists few besides, but enough to tell whether the
  // archives hold the same contents.
  bool stop_at_first_content_difference = false;
};

// Compares the files `ids` (ascending, each once) select in `old_archive` and
// `new_archive`: an id held by one archive only is Added or Removed without
// being read; an id held by both is read out of both (BulkContents::Checked)
// and compared. An id neither holds is left out. `file_compared` is called
// after each file read from both, one call at a time but from any of the
// comparison's threads. Fails with a file that could not be read for another
// reason than damage (an I/O error, memory exhausted), whereupon every slice
// stops. Throws what the bulk readers throw (std::bad_alloc), after every
// reader has stopped.
std::expected<ArchiveComparison, ComparisonFailure> compare_archives(
    const ComparedArchive& old_archive, const ComparedArchive& new_archive,
    std::span<const std::uint32_t> ids, const std::function<void()>& file_compared = {},
    const ComparisonOptions& options = {});

}  // namespace brackenmoor_dat::explorer
