/*
 * Runs the bulk reader on a background thread and passes its files to one consumer through a
 * bounded queue. The reader asks for destinations in wait_for_memory, which give_memory answers,
 * and queues written files in hand_over, from where take moves them out together. mutex_ guards
 * the queue, the memory request and the end state. stop() records a cause that ends the waits, and
 * the thread is joined with mutex_ released, because the reader needs it to finish.
 */
#include "bulk_read_stream.hpp"

#include <pthread.h>
#include <signal.h>

#include <new>
#include <utility>

namespace brackenmoor_dat::python {
namespace {

// How many forks made this process, counted in each child; a stream made
// before a fork finds its thread gone in the child.
std::atomic<unsigned> forks_made_this_process{0};

void count_fork() noexcept { forks_made_this_process.fetch_add(1, std::memory_order_relaxed); }

unsigned fork_generation() noexcept {
  // A static, so the handler is registered once; a second registration would count each fork
  // twice. It runs in the child only: a stream made at count 0 finds 1 there, while the parent
  // stays at 0.
  static const bool counting = ::pthread_atfork(nullptr, nullptr, count_fork) == 0;
  static_cast<void>(counting);
  return forks_made_this_process.load(std::memory_order_relaxed);
}

}  // namespace

BulkReadStream::BulkReadStream(std::shared_ptr<const OpenArchive> archive,
                               std::vector<std::uint32_t> ids, BulkContents contents)
    : archive_(std::move(archive)),
      ids_(std::move(ids)),
      contents_(contents),
      fork_generation_(fork_generation()) {
  // Signals are for the threads that handle them (Python's main thread), not
  // for the reader: it starts with every signal blocked, which the threads it
  // starts inherit.
  sigset_t every_signal;
  sigset_t previous;
  ::sigfillset(&every_signal);
  ::pthread_sigmask(SIG_SETMASK, &every_signal, &previous);
  // The old mask is restored on both paths, or the calling thread would go on with its signals
  // blocked.
  try {
    thread_ = std::thread([this] { read_all(); });
  } catch (...) {
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    throw;
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

BulkReadStream::~BulkReadStream() { stop(StopCause::Consumer); }

void BulkReadStream::abandon_after_fork(std::shared_ptr<BulkReadStream> stream) noexcept {
  // A deliberate leak, of what a fork left half made.
  new (std::nothrow) std::shared_ptr<BulkReadStream>(std::move(stream));
}

bool BulkReadStream::used_after_fork() const noexcept {
  return fork_generation() != fork_generation_;
}

void BulkReadStream::read_all() {
  std::exception_ptr failure;
  try {
    BulkReader(archive_->database())
        .read_files_into(
            ids_, contents_,
            [this](std::span<FileDestination> files) { return wait_for_memory(files); },
            [this](const FileDestination& destination, WrittenFile written) {
              return hand_over(destination, std::move(written));
            });
  } catch (...) {
    // An exception leaving the thread function would end the process, so it is kept for take() to
    // rethrow.
    failure = std::current_exception();
  }
  {
    const std::lock_guard lock(mutex_);
    failure_ = failure;
    finished_ = true;
  }
  files_ready_.notify_all();
}

bool BulkReadStream::wait_for_memory(std::span<FileDestination> files) {
  std::unique_lock lock(mutex_);
  if (stop_cause_) return false;
  memory_asked_ = files;
  memory_wanted_.store(true, std::memory_order_relaxed);
  files_ready_.notify_one();
  // Once the consumer began giving, it writes into `files` until it is done.
  memory_ready_.wait(lock, [this] { return !memory_wanted_ || (stop_cause_ && !giving_memory_); });
  // Read before the flag is cleared, since a stop can also end the wait with the request
  // unanswered.
  const bool given = !memory_wanted_;
  memory_wanted_.store(false, std::memory_order_relaxed);
  memory_asked_ = {};
  return given && !stop_cause_;
}

void BulkReadStream::give_memory(
    const std::function<void(std::span<FileDestination> files)>& give) {
  std::span<FileDestination> files;
  {
    const std::lock_guard lock(mutex_);
    if (!memory_wanted_ || giving_memory_ || stop_cause_) return;
    // Keeps the reader waiting even if a stop arrives, so `files` stays valid while it is filled
    // without the lock.
    giving_memory_ = true;
    files = memory_asked_;
  }
  std::exception_ptr failure;
  try {
    give(files);
  } catch (...) {
    failure = std::current_exception();
  }
  {
    const std::lock_guard lock(mutex_);
    giving_memory_ = false;
    memory_wanted_.store(false, std::memory_order_relaxed);
  }
  memory_ready_.notify_all();
  if (failure) std::rethrow_exception(failure);
}

bool BulkReadStream::hand_over(const FileDestination& destination, WrittenFile written) {
  const std::size_t bytes = written ? written->size() : 0;
  std::unique_lock lock(mutex_);
  // An empty queue admits a file of any size; otherwise a 6 MiB file could never pass the 4 MiB
  // limit. Failed files count as 0 bytes and are bounded by number alone.
  room_ready_.wait(lock, [&] {
    return stop_cause_ || queue_.empty() ||
           (queue_.size() < QUEUE_FILES && queue_bytes_ + bytes <= QUEUE_BYTES);
  });
  if (stop_cause_) return false;
  // The consumer is woken only when the threshold is crossed: the 64th small file notifies, the
  // 65th does not.
  const bool was_due = handover_due();
  queue_.push_back({destination, std::move(written)});
  queue_bytes_ += bytes;
  const bool due = !was_due && handover_due();
  lock.unlock();
  if (due) files_ready_.notify_one();
  return true;
}

BulkReadStream::Taken BulkReadStream::take(std::deque<StreamedFile>& into,
                                           std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  const bool ready = files_ready_.wait_for(lock, timeout, [this] {
    return stop_cause_ || finished_ || memory_wanted_ || handover_due();
  });
  if (stop_cause_) {
    return *stop_cause_ == StopCause::ArchiveClosed ? Taken::ArchiveClosed : Taken::Stopped;
  }
  // Comes before the queued files because the reader stands still until it gets memory; those
  // files wait for the next call.
  if (memory_wanted_ && !giving_memory_) return Taken::MemoryWanted;
  if (!queue_.empty()) {
    // A swap, so anything left in `into` would end up back in the queue.
    into.swap(queue_);
    queue_bytes_ = 0;
    lock.unlock();
    room_ready_.notify_one();
    return Taken::Files;
  }
  if (!ready) return Taken::Waiting;
  // Nothing is queued and the wait did not time out, so the reading has ended. Taking the failure
  // out makes it throw once; the next call reports Finished.
  const std::exception_ptr failure = std::exchange(failure_, nullptr);
  lock.unlock();
  join();
  if (failure) std::rethrow_exception(failure);
  return Taken::Finished;
}

void BulkReadStream::stop(StopCause cause) {
  if (used_after_fork()) return;
  // Declared outside the locked block, so the dropped files are destroyed after mutex_ is
  // released.
  std::deque<StreamedFile> dropped;
  {
    const std::lock_guard lock(mutex_);
    if (!stop_cause_) stop_cause_ = cause;
    // Set even when the consumer stopped the stream first, so archive_closed() can be true while
    // take() reports Stopped.
    if (cause == StopCause::ArchiveClosed) archive_closed_.store(true, std::memory_order_relaxed);
    dropped.swap(queue_);
    queue_bytes_ = 0;
  }
  room_ready_.notify_all();
  files_ready_.notify_all();
  memory_ready_.notify_all();
  join();
}

void BulkReadStream::join() {
  // stop() and take() may get here from different threads. The second waits for the first, then
  // finds nothing left to join.
  const std::lock_guard lock(joining_);
  if (thread_.joinable()) thread_.join();
}

}  // namespace brackenmoor_dat::python
