// FileQueue: files handed from a thread that reads them out of one archive to
// a thread that takes them in the same order, with at most a bounded amount
// held in between, so that the reader can run ahead without filling memory.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include <brackenmoor_dat/bulk_reader.hpp>

namespace brackenmoor_dat::explorer {

// A file in the queue: its id and what reading it gave.
struct QueuedFile {
  std::uint32_t id = 0;
  FileContents contents;
};

// One thread pushes, another pops; every member may be called from either.
class FileQueue {
 public:
  // A queue that holds at most `most_bytes` of file contents (a file counts
  // its bytes and a little for its place in the queue) and at most
  // `most_files` files, except that a single file is always let in, however
  // large, so that no file is too large to pass. Both bounds at least 1.
  FileQueue(std::size_t most_bytes, std::size_t most_files) noexcept
      : most_bytes_(most_bytes), most_files_(most_files) {}

  // Adds a file at the back, first waiting while the queue holds files and
  // this one would take it past a bound. Returns false, and drops the file,
  // once the queue is closed (also when it closes during the wait).
  bool push(std::uint32_t id, FileContents contents);

  // Takes the file at the front, first waiting while the queue is empty and
  // neither finished nor closed. Nothing once it is empty and finished, or
  // closed.
  std::optional<QueuedFile> pop();

  // The pushing side is done: pop gives what is left, then nothing.
  void finish();

  // The popping side is done: push returns false from now on, and a push that
  // is waiting returns at once.
  void close();

 private:
  // What a file counts against most_bytes_.
  static std::size_t weight(const FileContents& contents) noexcept;

  const std::size_t most_bytes_;
  const std::size_t most_files_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<QueuedFile> files_;
  std::size_t bytes_ = 0;
  bool finished_ = false;
  bool closed_ = false;
};

}  // namespace brackenmoor_dat::explorer
