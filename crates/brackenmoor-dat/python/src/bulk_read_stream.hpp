// BulkReadStream: the files of one read_many call, read by the bulk reader on
// a thread of its own into memory the consumer gives for each file (see
// give_memory), and handed to the consumer through a bounded queue. The
// reading runs ahead of the consumer by a bounded amount (the bulk reader's two
// batches, the queue and the files the consumer took last) and stops when the
// consumer stops. Knows nothing of Python.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include <brackenmoor_dat/bulk_reader.hpp>

#include "open_archive.hpp"

namespace brackenmoor_dat::python {

// One file as the bulk reader wrote it: where to, and what.
struct StreamedFile {
  FileDestination destination;
  WrittenFile written;
};

class BulkReadStream {
 public:
  // The queue holds files of at most this many bytes together (a larger file
  // waits alone) and at most this many files.
  static constexpr std::size_t QUEUE_BYTES = std::size_t{4} << 20;
  static constexpr std::size_t QUEUE_FILES = 1024;
  // The consumer is woken once the queue holds this many bytes or files, or
  // the reading ended; short of that, take() hands over what there is when its
  // wait runs out. Handing files over one by one would cost the reader a
  // wake-up of the consumer for each.
  static constexpr std::size_t HANDOVER_BYTES = std::size_t{1} << 20;
  static constexpr std::size_t HANDOVER_FILES = 64;

  // Why a stream was stopped.
  enum class StopCause { Consumer, ArchiveClosed };

  // What take() found.
  enum class Taken {
    Files,          // files were moved out
    MemoryWanted,   // the reader waits for give_memory
    Waiting,        // none came in time
    Finished,       // every file was read and taken
    Stopped,        // stop(StopCause::Consumer) ended the stream
    ArchiveClosed,  // stop(StopCause::ArchiveClosed) ended the stream
  };

  // Gives the memory of the files the reader waits for, if it waits: calls
  // give(files) once, with the lock released, and lets the reader go on with
  // the memory it set. The memory stays the consumer's, written by the
  // reader until the file is taken or the stream's thread has ended. For
  // the one consumer, which take() told of the wait, or whenever
  // memory_wanted() says so.
  void give_memory(const std::function<void(std::span<FileDestination> files)>& give);

  // True while the reader waits for give_memory; without waiting.
  bool memory_wanted() const noexcept { return memory_wanted_.load(std::memory_order_relaxed); }

  // Starts reading `ids` of `archive`, turned into `contents`, on a thread of
  // its own that blocks every signal (so do the threads the bulk reader
  // starts from it). Throws std::system_error when the thread cannot start.
  BulkReadStream(std::shared_ptr<const OpenArchive> archive, std::vector<std::uint32_t> ids,
                 BulkContents contents);

  // Stops the reading and waits for its thread. Not for a process forked from
  // the one that made the stream (see abandon_after_fork).
  ~BulkReadStream();

  BulkReadStream(const BulkReadStream&) = delete;
  BulkReadStream& operator=(const BulkReadStream&) = delete;

  // Waits at most `timeout` for a handover's worth of files (or the end), then
  // moves every file in the queue, in order, into `into`, which must be empty. After the bulk
  // reader failed (with std::bad_alloc, say), rethrows its failure once every file read before it
  // was taken, and then reports Finished. For one consumer at a time.
  Taken take(std::deque<StreamedFile>& into, std::chrono::milliseconds timeout);

  // Asks the reading to stop, drops the files not taken and waits for the
  // thread to end. Safe from any thread, at any time, more than once; the
  // first cause given is kept. Does nothing in a forked process.
  void stop(StopCause cause);

  // True once stop(StopCause::ArchiveClosed) was called; without waiting.
  bool archive_closed() const noexcept { return archive_closed_.load(std::memory_order_relaxed); }

  // True in a process forked from the one that made the stream.
  bool used_after_fork() const noexcept;

  // Lets go of `stream` in a process forked from the one that made it, where
  // its thread does not exist and its locks and condition variables may be
  // held by threads that stayed in the parent: it is never destroyed, since
  // destroying them could wait forever.
  static void abandon_after_fork(std::shared_ptr<BulkReadStream> stream) noexcept;

 private:
  // The thread's work: reads every file, handing each to hand_over.
  void read_all();

  // Waits for room in the queue and puts the file in it; false once stopped.
  bool hand_over(const FileDestination& destination, WrittenFile written);

  // Asks the consumer for the memory of `files` and waits for it; false once
  // stopped before the consumer began to give it.
  bool wait_for_memory(std::span<FileDestination> files);

  // True when the queue holds a handover's worth of files. Call with mutex_ held.
  bool handover_due() const noexcept {
    return queue_.size() >= HANDOVER_FILES || queue_bytes_ >= HANDOVER_BYTES;
  }

  void join();

  const std::shared_ptr<const OpenArchive> archive_;
  const std::vector<std::uint32_t> ids_;
  const BulkContents contents_;
  // The count of forks this process had been through when the stream was made.
  const unsigned fork_generation_;

  std::mutex mutex_;
  std::condition_variable files_ready_;
  std::condition_variable room_ready_;
  std::condition_variable memory_ready_;
  // The files whose memory the reader waits for, while memory_wanted_.
  std::span<FileDestination> memory_asked_;
  std::atomic<bool> memory_wanted_ = false;
  bool giving_memory_ = false;
  std::deque<StreamedFile> queue_;
  std::size_t queue_bytes_ = 0;
  bool finished_ = false;
  std::exception_ptr failure_;
  std::optional<StopCause> stop_cause_;
  std::atomic<bool> archive_closed_ = false;

  std::mutex joining_;
  std::thread thread_;
};

}  // namespace brackenmoor_dat::python
