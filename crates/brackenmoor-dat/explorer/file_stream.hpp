// FileStream: the plain bytes of files read out of one archive, handed from
// the thread that reads them to a thread that takes them in the same order,
// front to back, without holding any file whole. The bytes travel in runs of
// a bounded size, each holding the bytes of several small files or a part of
// a large one, and the end of each file (its id and what reading it gave)
// travels with them; runs taken are used again, so that streaming allocates
// only while it starts. The threads wait on each other once per run, not
// once per file.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include <brackenmoor_dat/bulk_reader.hpp>

namespace brackenmoor_dat::explorer {

// The end of a file in the stream: its id, and its sizes or why it could not
// be read whole (the bytes before it are then not the file).
struct StreamedFileEnd {
  std::uint32_t id = 0;
  FileCheck check;
};

// One thread writes, another reads; close and the bounds' waits may meet
// either.
class FileStream {
 public:
  // A stream whose runs hold at most `run_bytes` bytes and the ends of at
  // most `run_files` files (both at least 1), and which holds at most
  // `most_runs` runs (at least 1) written and not yet read, besides the one
  // being written and the one being read. Memory: at most most_runs + 4 runs.
  FileStream(std::size_t run_bytes, std::size_t run_files, std::size_t most_runs) noexcept;

  // Writing side: appends `bytes` to the file being written, first waiting
  // while the stream is full. False, and the bytes dropped, once the stream
  // is closed. Throws std::bad_alloc when a run cannot be made.
  bool write(std::span<const std::uint8_t> bytes);
  // Writing side: as write(bytes), but a file read whole may pass in its own
  // memory, without a copy, as a run of its own (a run may then hold more
  // than `run_bytes`: the file's bytes).
  bool write(std::vector<std::uint8_t>&& bytes);
  // Writing side: ends the file being written, as file `id` with `check`.
  // False once the stream is closed.
  bool end_file(std::uint32_t id, FileCheck check);
  // Writing side: nothing more is written; the reading side gets what is
  // left, then nothing.
  void finish();

  // Reading side: at most `most` more bytes of the file at the front, first
  // waiting for them; a view valid until the next call on the reading side.
  // Empty once all of the file's bytes are taken, and once the stream is
  // finished or closed with nothing left.
  std::span<const std::uint8_t> read(std::size_t most);
  // Reading side: the end of the file at the front, first passing over any
  // bytes of it not taken; the next file is then at the front. Nothing once
  // the stream is finished with nothing left, or closed.
  std::optional<StreamedFileEnd> take_end();
  // Reading side: nothing more is read. Writes fail from now on, and a write
  // that is waiting returns at once.
  void close();

 private:
  // A run of bytes and the ends of the files that end within it, each at its
  // offset among the bytes.
  struct EndInRun {
    std::size_t offset;
    StreamedFileEnd end;
  };
  struct Run {
    std::vector<std::uint8_t> bytes;
    std::vector<EndInRun> ends;
  };

  // Passes the run being written to the reading side and starts another.
  // False once the stream is closed.
  bool pass_on();
  // Makes `reading_` hold bytes or an end not yet taken, waiting for the next
  // run when it is used up. False when none is coming.
  bool next_in_reading();

  const std::size_t run_bytes_;
  const std::size_t run_files_;
  const std::size_t most_runs_;

  // Only the writing side touches these.
  Run writing_{};
  // Only the reading side touches these.
  Run reading_{};
  std::size_t reading_offset_ = 0;
  std::size_t reading_end_ = 0;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Run> passed_;
  std::vector<Run> spare_;
  bool finished_ = false;
  bool closed_ = false;
};

}  // namespace brackenmoor_dat::explorer
