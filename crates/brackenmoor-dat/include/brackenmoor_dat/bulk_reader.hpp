// BulkReader: reads many files of an open archive in one pass, for commands
// that go through a whole archive. Chains are walked through a window of
// large positioned reads and each file is assembled from memory; the results
// are those of get_file and read_file_data, errors included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <vector>

#include <brackenmoor_dat/brackenmoor_dat.hpp>
#include <brackenmoor_dat/error.hpp>

namespace brackenmoor_dat {

class ReadWindow;

// What a file read in bulk is turned into.
enum class BulkContents {
  // The stored bytes, as read_file_data(entry.offset, entry.size) gives them.
  Stored,
  // As get_file gives them: LRS-decompressed when the entry is flagged compressed.
  Decoded,
  // As get_file_checked gives them: a compressed file whose stream falls short
  // of its declared size is DecompressionFailed.
  Checked,
};

// A file's bytes or why they could not be read.
using FileContents = std::expected<std::vector<std::uint8_t>, DatError>;

// Receives each file read in bulk, with its id.
using FileVisitor = std::function<void(std::uint32_t id, FileContents contents)>;

// How a BulkReader divides its work.
struct BulkReaderOptions {
  // Files are read in batches of about this many stored bytes (at least one
  // file each), in the order of their first blocks within a batch.
  std::size_t batch_bytes = std::size_t{8} << 20;
  // Most files in one batch.
  std::size_t batch_files = 4096;
  // Prepares the next batch on a second thread while the visitor works
  // through the current one.
  bool read_ahead = true;
};

// Reads files of one open archive in bulk. Holds at most two batches (each
// about options.batch_bytes of stored bytes, or one larger file, and what
// they decompress to) and a read window of about a mebibyte, whatever the
// archive's size. Reads only through positioned reads, so several readers may
// share one archive.
class BRACKENMOOR_DAT_EXPORT BulkReader {
 public:
  // Reads from `database`, which must outlive the reader.
  explicit BulkReader(const DatDatabase& database, BulkReaderOptions options = {}) noexcept
      : database_(database), options_(options) {}

  // Calls visit(id, contents) once for each of `ids`, in their order, with
  // the file turned into `contents`; an id not in the index gets NotFound.
  // With read-ahead, `visit` runs on the calling thread while the next batch
  // is read on another. Throws what `visit` throws, after the reading stops,
  // and std::bad_alloc when its batch bookkeeping cannot be allocated.
  void read_files(std::span<const std::uint32_t> ids, BulkContents contents,
                  const FileVisitor& visit) const;

 private:
  // The end (exclusive) of the batch of `ids` that starts at `begin`.
  std::size_t batch_end(std::span<const std::uint32_t> ids, std::size_t begin) const;

  // The files of `ids`, turned into `contents`, read through `window`.
  std::vector<FileContents> read_batch(std::span<const std::uint32_t> ids, BulkContents contents,
                                       ReadWindow& window) const;

  const DatDatabase& database_;
  BulkReaderOptions options_;
};

}  // namespace brackenmoor_dat
