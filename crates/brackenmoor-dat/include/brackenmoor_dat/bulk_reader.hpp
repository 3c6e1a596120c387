/// \file
/// BulkReader: reads many files of an open archive in one pass, for commands
/// that go through a whole archive. Chains are walked through a window of
/// large positioned reads and each file is assembled from memory; the results
/// are those of get_file and read_file_data, errors included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <vector>

#include <brackenmoor_dat/dat_database.hpp>
#include <brackenmoor_dat/error.hpp>

namespace brackenmoor_dat {

class ReadWindow;

/// What a file read in bulk is turned into.
enum class BulkContents {
  /// The stored bytes, as read_file_data(entry.offset, entry.size) gives them.
  Stored,
  /// As get_file gives them: LRS-decompressed when the entry is flagged compressed.
  Decoded,
  /// As get_file_checked gives them: a compressed file whose stream falls short
  /// of its declared size is DecompressionFailed.
  Checked,
};

/// A file's bytes or why they could not be read.
using FileContents = std::expected<std::vector<std::uint8_t>, DatError>;

/// Receives each file read in bulk, with its id; returns whether to go on.
using FileVisitor = std::function<bool(std::uint32_t id, FileContents contents)>;

/// How a BulkReader divides its work.
struct BulkReaderOptions {
  /// Files are read in batches of about this many stored bytes (at least one
  /// file each), in the order of their first blocks within a batch.
  std::size_t batch_bytes = std::size_t{8} << 20;
  /// Most files in one batch.
  std::size_t batch_files = 4096;
  /// Prepares the next batch on a second thread while the visitor works
  /// through the current one.
  bool read_ahead = true;
  /// Asked between reads of the archive, on the thread that reads (with
  /// read-ahead not the calling one), so it must be safe to call from another
  /// thread; once it returns true, no read is made and no file visited, and
  /// the call ends soon after. Empty: never interrupted.
  std::function<bool()> interrupted{};
};

/// What reading a file whole found, without its bytes.
struct FileSizes {
  /// Bytes of its block chain.
  std::uint32_t stored_size = 0;
  /// Bytes of the file itself: stored_size, or what a compressed file decompresses to.
  std::uint64_t plain_size = 0;

  /// Equal when both sizes are.
  bool operator==(const FileSizes&) const = default;
};

/// A file's sizes or why it could not be read whole.
using FileCheck = std::expected<FileSizes, DatError>;

/// Receives the check of each file read in bulk, with its id; returns whether to go on.
using FileCheckVisitor = std::function<bool(std::uint32_t id, FileCheck check)>;

/// Reads files of one open archive in bulk. Holds at most two batches (each
/// about options.batch_bytes of stored bytes, or one larger file, and what
/// they decompress to) and a read window of about a mebibyte, whatever the
/// archive's size. Reads only through positioned reads, so several readers may
/// share one archive.
class BRACKENMOOR_DAT_EXPORT BulkReader {
 public:
  /// Reads from `database`, which must outlive the reader.
  explicit BulkReader(const DatDatabase& database, BulkReaderOptions options = {}) noexcept
      : database_(database), options_(options) {}

  /// Calls visit(id, contents) once for each of `ids`, in their order, with
  /// the file turned into `contents`, until `visit` returns false or
  /// options.interrupted returns true. Each
  /// file's result is what the single read gives, errors included: NotFound
  /// for an id not in the index, Io, Corruption and Other as read_file_data
  /// gives them, and with BulkContents::Checked DecompressionFailed.
  /// With read-ahead, `visit` runs on the calling thread while the next batch
  /// is read on another. Throws what `visit` throws, after the reading stops,
  /// and std::bad_alloc when its batch bookkeeping cannot be allocated.
  void read_files(std::span<const std::uint32_t> ids, BulkContents contents,
                  const FileVisitor& visit) const;

  /// Reads each of `ids` whole, as read_files does with BulkContents::Checked,
  /// and calls visit(id, check) with its sizes or the error read_files would
  /// give, in the same order and with the same stopping and throwing. Every
  /// byte of every chain is read from the archive, but only compressed files
  /// are assembled (to be decompressed), so checking costs little more than
  /// reading the archive.
  void check_files(std::span<const std::uint32_t> ids, const FileCheckVisitor& visit) const;

 private:
  // Calls visit(id, read_one(entry, window)) for each of `ids` (NotFound for
  // an id not in the index), reading batch by batch as read_files describes.
  template <typename Result, typename ReadOne, typename Visit>
  void read_in_batches(std::span<const std::uint32_t> ids, const ReadOne& read_one,
                       const Visit& visit) const;

  // The end (exclusive) of the batch of `ids` that starts at `begin`.
  std::size_t batch_end(std::span<const std::uint32_t> ids, std::size_t begin) const;

  const DatDatabase& database_;
  BulkReaderOptions options_;
};

}  // namespace brackenmoor_dat
