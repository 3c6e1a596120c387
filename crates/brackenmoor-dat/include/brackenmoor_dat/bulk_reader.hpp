/// \file
/// BulkReader: reads many files of an open archive at once, for commands that
/// go through a whole archive, at a speed that does not depend on how the
/// archive's blocks are laid out. When the files asked for hold a good part of
/// the archive and the start of their chains shows them scattered, every
/// block's link is first learnt in one pass of large sequential reads (and
/// kept by the archive), so that each batch's chains are known before its
/// payload is read, in the order of the offsets; otherwise chains are walked
/// through a window of positioned reads that adapts to them. Either way the results are
/// those of get_file and read_file_data, errors included, and the time is
/// linear in the archive and in what is handed over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include <brackenmoor_dat/dat_database.hpp>
#include <brackenmoor_dat/error.hpp>

namespace brackenmoor_dat {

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

/// A file that BulkReader::read_files_into is about to write, and where to.
struct FileDestination {
  /// The file's id.
  std::uint32_t id = 0;
  /// The bytes it needs: its stored size, or, for a compressed file turned
  /// into its plain bytes, the smaller of what its stream declares and what
  /// its tokens can produce (utils::most_lrs_plain_size).
  std::size_t size = 0;
  /// Set by the FileMemory: `size` writable bytes for the file, or left null
  /// when there are none for it.
  std::uint8_t* memory = nullptr;
};

/// Gives memory to files of read_files_into before their bytes are written,
/// a batch's files at a time: sets the `memory` of each of `files`; returns
/// whether to go on.
using FileMemory = std::function<bool(std::span<FileDestination> files)>;

/// What read_files_into wrote for a file: the bytes at the start of the
/// memory given for it, or why it could not be read.
using WrittenFile = std::expected<std::span<std::uint8_t>, DatError>;

/// Receives each file read by read_files_into: where it was to go (`memory`
/// null when it was given none or asked for none) and what was written;
/// returns whether to go on.
using WrittenFileVisitor =
    std::function<bool(const FileDestination& destination, WrittenFile written)>;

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

/// Receives the bytes of a file read in pieces, front to back, each piece
/// valid only during the call; returns whether to go on.
using PieceVisitor = std::function<bool(std::span<const std::uint8_t> piece)>;

/// A file that BulkReader::read_files hands over in pieces rather than whole,
/// because it may be larger than BulkReaderOptions::largest_whole_file. Valid
/// only during the visitor's call.
class BRACKENMOOR_DAT_EXPORT FilePieces {
 public:
  /// Reads the file and hands its bytes, turned into the contents asked for,
  /// to visit(piece), front to back, in pieces of at most a mebibyte, in
  /// constant memory whatever its size; a compressed file is decompressed as
  /// its stored bytes arrive. Returns its sizes once every piece is handed
  /// over, or the error the single read gives (Io, Corruption, Other, and for
  /// BulkContents::Checked DecompressionFailed, known only at the end), after
  /// which the pieces already handed over are not the file. When `visit`
  /// returns false or the reading is interrupted, stops and fails with Io of
  /// kind Interrupted. Throws std::bad_alloc when its buffers cannot be made.
  /// Call at most once.
  virtual FileCheck read(const PieceVisitor& visit) = 0;

 protected:
  /// Made only by the reader, as the file's turn comes.
  FilePieces() = default;
  /// Not copied by users.
  FilePieces(const FilePieces&) = default;
  /// Not copied by users.
  FilePieces& operator=(const FilePieces&) = default;
  /// Not destroyed through this interface.
  ~FilePieces() = default;
};

/// Receives each file that read_files hands over in pieces, with its id;
/// returns whether to go on.
using LargeFileVisitor = std::function<bool(std::uint32_t id, FilePieces& pieces)>;

/// How a BulkReader divides its work.
struct BulkReaderOptions {
  /// Files are read in batches of about this many bytes (at least one file
  /// each), in the order of their first blocks within a batch. A file counts
  /// with its stored size, or, turned into its plain bytes, with the most its
  /// stream can give (utils::most_lrs_plain_size).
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
  /// Files that may be larger than this many bytes, as they are handed over
  /// (their stored size, or, turned into plain bytes, the most their stream
  /// can give), are handed to a LargeFileVisitor in pieces, and checked by
  /// check_files in pieces, instead of being held whole.
  std::uint64_t largest_whole_file = std::uint64_t{16} << 20;
};

/// Reads files of one open archive in bulk. Reads only through positioned
/// reads, so several readers may share one archive.
///
/// Memory, whatever the archive's size or layout: the batches in hand, that
/// is, for read_files at most two (the one being visited and the one read
/// ahead), each about options.batch_bytes of file contents or one file; for
/// check_files at most five, of which only the compressed files (one at a
/// time decompressed) take room; the links of the archive's blocks, once a
/// reader learnt them (4 bytes a block, at most 16 MiB: blocks of 64 bytes to
/// 64 KiB, learnt only for files holding a quarter of the archive or more
/// whose chains lie scattered), which the archive keeps for its later
/// readers; for each thread that reads batches (up to four) a read window
/// and staging of a mebibyte each and at most 3 MiB of what its checks learnt
/// of the chains, and for each thread of the pass that learns the links (up
/// to eight) a read of 256 KiB; while a file is handed over in pieces, one
/// more window and a piece of a mebibyte. With read-ahead, checks and that
/// pass use up to half the processors (at most four and eight threads), and
/// read_files one thread besides the calling one.
class BRACKENMOOR_DAT_EXPORT BulkReader {
 public:
  /// Reads from `database`, which must outlive the reader.
  explicit BulkReader(const DatDatabase& database, BulkReaderOptions options = {}) noexcept
      : database_(database), options_(std::move(options)) {}

  /// Calls visit(id, contents) once for each of `ids`, in their order, with
  /// the file turned into `contents`, until `visit` returns false or
  /// options.interrupted returns true. Each file's result is what the single
  /// read gives, errors included: NotFound for an id not in the index, Io,
  /// Corruption and Other as read_file_data gives them, and with
  /// BulkContents::Checked DecompressionFailed. With read-ahead, `visit` runs
  /// on the calling thread while the next batch is read on another. Throws
  /// what `visit` throws, after the reading stops, and std::bad_alloc when
  /// its batch bookkeeping cannot be allocated.
  void read_files(std::span<const std::uint32_t> ids, BulkContents contents,
                  const FileVisitor& visit) const;

  /// read_files, but a file that may be larger than
  /// options.largest_whole_file goes to visit_large(id, pieces) in its turn
  /// instead of to `visit`, and is read, on the calling thread, only as
  /// pieces.read asks; its sizes or error are what pieces.read returns.
  void read_files(std::span<const std::uint32_t> ids, BulkContents contents,
                  const FileVisitor& visit, const LargeFileVisitor& visit_large) const;

  /// read_files, writing each file straight into memory the caller gives for
  /// it, so that its bytes are copied once, from the archive's reads (or its
  /// decompression) to where the caller wants them. For each batch, on the
  /// thread that reads it (with read-ahead not the calling one), `memory` is
  /// called at most twice before the batch is read further: with the files
  /// whose sizes the index gives, and, once their stored bytes are read, with
  /// the compressed files that are to be decompressed. Then visit(destination,
  /// written) is called for each of `ids`, in their order, on the calling
  /// thread, with the bytes written or the error read_files gives, and Other
  /// (memory exhausted) for a file given no memory. A compressed file read
  /// with BulkContents::Decoded may write fewer bytes than its memory holds.
  /// Memory given to a file is written only until it is visited, and none
  /// after the call returns, whether or not the file was visited; it stays
  /// the caller's. Stops when `memory` or `visit` returns false or
  /// options.interrupted returns true. Throws what `memory` and `visit`
  /// throw, after the reading stops, and std::bad_alloc when its batch
  /// bookkeeping cannot be allocated. Files are not handed over in pieces.
  void read_files_into(std::span<const std::uint32_t> ids, BulkContents contents,
                       const FileMemory& memory, const WrittenFileVisitor& visit) const;

  /// Reads each of `ids` whole, as read_files does with BulkContents::Checked,
  /// and calls visit(id, check) with its sizes or the error read_files would
  /// give, in the same order and with the same stopping and throwing. Every
  /// byte of every chain is read from the archive, but only compressed files
  /// are decompressed (in pieces when larger than options.largest_whole_file),
  /// so checking costs little more than reading the archive, and entries that
  /// share chains are checked in time linear in the chains' length.
  void check_files(std::span<const std::uint32_t> ids, const FileCheckVisitor& visit) const;

 private:
  const DatDatabase& database_;
  BulkReaderOptions options_;
};

}  // namespace brackenmoor_dat
