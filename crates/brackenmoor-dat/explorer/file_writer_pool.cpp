/*
 * Writes files on worker threads and reports the results in the order of the calls to write. Each
 * file handed to the workers gets a job and an empty slot in outcomes_, tied by a sequence number;
 * a worker writes the file without the lock, then fills the slot. take_outcomes removes finished
 * slots from the front, and taken_ counts them so that later sequence numbers still find their
 * slots.
 */
#include "file_writer_pool.hpp"

#include <system_error>
#include <utility>

namespace brackenmoor_dat::explorer {

FileWriterPool::FileWriterPool(const OutputDirectory& directory, std::size_t threads,
                               std::uint64_t most_bytes_in_flight, std::function<bool()> stop)
    : directory_(directory), stop_(std::move(stop)), most_bytes_in_flight_(most_bytes_in_flight) {
  workers_.reserve(threads);
  for (std::size_t thread = 0; thread < threads; ++thread) {
    try {
      workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // The system has no thread to spare: the workers started carry on alone,
      // and with none the files are written on the calling thread.
      break;
    }
  }
}

FileWriterPool::~FileWriterPool() { join_workers(); }

void FileWriterPool::join_workers() noexcept {
  {
    const std::lock_guard lock(mutex_);
    // Set under the lock, so that a worker about to sleep cannot miss it.
    finishing_ = true;
  }
  job_ready_.notify_all();
  workers_.clear();  // each jthread joins
}

void FileWriterPool::write(std::uint32_t id, std::string name, std::vector<std::uint8_t> contents) {
  const std::uint64_t bytes = contents.size();
  if (workers_.empty()) {
    auto written = directory_.write_file(name, contents, stop_);
    const std::lock_guard lock(mutex_);
    outcomes_.emplace_back(Outcome{id, std::move(name), bytes, std::move(written)});
    return;
  }
  std::unique_lock lock(mutex_);
  // A file always goes in when nothing is in flight, however large it is.
  outcome_ready_.wait(lock, [&] {
    // With a bound of 250, files of 101 and 102 bytes go in, and one of 103 waits, as 306 is too
    // many.
    return bytes_in_flight_ == 0 || bytes_in_flight_ + bytes <= most_bytes_in_flight_;
  });
  bytes_in_flight_ += bytes;
  ++unfinished_;
  // The number must be worked out before the slot is added: with 5 taken and 3 held it is 8, and
  // the new slot is at 8 - 5 = 3.
  jobs_.push_back(Job{taken_ + outcomes_.size(), id, std::move(name), std::move(contents)});
  outcomes_.emplace_back(std::nullopt);
  lock.unlock();
  job_ready_.notify_one();
}

void FileWriterPool::work() {
  std::unique_lock lock(mutex_);
  while (true) {
    job_ready_.wait(lock, [&] { return finishing_ || !jobs_.empty(); });
    if (jobs_.empty()) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    auto written = directory_.write_file(job.name, job.contents, stop_);
    // Read before the contents are emptied, since the same amount that write added must come off.
    const std::uint64_t bytes = job.contents.size();
    job.contents = {};
    lock.lock();
    // taken_ may have grown during the write, so the index is worked out after locking again; it
    // cannot have passed this slot, which was still empty.
    outcomes_[job.sequence - taken_] =
        Outcome{job.id, std::move(job.name), bytes, std::move(written)};
    bytes_in_flight_ -= bytes;
    --unfinished_;
    outcome_ready_.notify_all();
  }
}

std::vector<FileWriterPool::Outcome> FileWriterPool::take_outcomes(bool wait_for_all) {
  std::unique_lock lock(mutex_);
  if (wait_for_all) {
    outcome_ready_.wait(lock, [&] { return unfinished_ == 0; });
  }
  std::vector<Outcome> finished;
  // Stops at the first unfinished file: with the first and third written, only the first is given.
  while (!outcomes_.empty() && outcomes_.front().has_value()) {
    finished.push_back(std::move(*outcomes_.front()));
    outcomes_.pop_front();
    ++taken_;
  }
  return finished;
}

}  // namespace brackenmoor_dat::explorer
