// FileWriterPool: writes extracted files into an OutputDirectory on worker
// threads while the caller reads the next ones, so that reading and writing
// use more than one core. It holds a bounded number of bytes in flight and
// gives back what became of each file in the order the files were handed in.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "output_directory.hpp"

namespace brackenmoor_dat::explorer {

class FileWriterPool {
 public:
  // What became of one file handed in.
  struct Outcome {
    std::uint32_t id = 0;
    std::string name;
    std::uint64_t bytes = 0;
    std::expected<void, std::string> written;
  };

  // Writes into `directory` (which must outlive the pool) with `threads`
  // workers (0: on the calling thread, within write), holding at most
  // `most_bytes_in_flight` bytes of files not yet written (or one larger
  // file). `stop` is passed to every write. When the system cannot start as
  // many threads, the pool works with those it started, or, with none, writes
  // on the calling thread.
  FileWriterPool(const OutputDirectory& directory, std::size_t threads,
                 std::uint64_t most_bytes_in_flight, std::function<bool()> stop);
  FileWriterPool(const FileWriterPool&) = delete;
  FileWriterPool& operator=(const FileWriterPool&) = delete;
  // Waits for the files handed in to be written.
  ~FileWriterPool();

  // Hands in `contents` to be written as `name`; waits while the bytes in
  // flight are at their most.
  void write(std::uint32_t id, std::string name, std::vector<std::uint8_t> contents);

  // The outcomes not yet taken, in the order their files were handed in: as
  // far as they are finished, or (`wait_for_all`) all of them.
  std::vector<Outcome> take_outcomes(bool wait_for_all);

 private:
  // A file handed in and not yet taken by a worker.
  struct Job {
    std::size_t sequence;
    std::uint32_t id;
    std::string name;
    std::vector<std::uint8_t> contents;
  };

  // Takes jobs until told to finish and none are left.
  void work();

  // Lets the workers finish and waits for them.
  void join_workers() noexcept;

  const OutputDirectory& directory_;
  std::function<bool()> stop_;
  std::uint64_t most_bytes_in_flight_;

  std::mutex mutex_;
  std::condition_variable job_ready_;      // a job was queued, or finishing began
  std::condition_variable outcome_ready_;  // a file was written
  std::deque<Job> jobs_;
  // Outcomes from sequence taken_ on; empty until the file is written.
  std::deque<std::optional<Outcome>> outcomes_;
  std::size_t taken_ = 0;
  std::uint64_t bytes_in_flight_ = 0;
  std::size_t unfinished_ = 0;  // files handed to the workers and not yet written
  bool finishing_ = false;
  std::vector<std::jthread> workers_;
};

}  // namespace brackenmoor_dat::explorer
