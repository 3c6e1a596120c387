/*
 * Passes files from push to pop through one deque guarded by mutex_, with bytes_ kept at the
 * summed weight of what the deque holds. Both sides wait on the same condition variable, so a
 * change wakes all waiters and each tests its own condition again. After finish, pop still drains
 * the deque, whereas close discards what is left.
 */
#include "file_queue.hpp"

#include <utility>

namespace brackenmoor_dat::explorer {

namespace {

// What a file's place in the queue counts, whatever its size, so that many
// empty files are bounded too.
constexpr std::size_t PLACE_BYTES = sizeof(QueuedFile);

}  // namespace

std::size_t FileQueue::weight(const FileContents& contents) noexcept {
  return PLACE_BYTES + (contents ? contents->size() : 0);
}

bool FileQueue::push(std::uint32_t id, FileContents contents) {
  const std::size_t bytes = weight(contents);
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] {
    // With a bound of 3000 bytes, a third file of 1000 waits, since the places count too.
    return closed_ || files_.empty() ||
           (files_.size() < most_files_ && bytes_ + bytes <= most_bytes_);
  });
  if (closed_) return false;
  files_.push_back(QueuedFile{id, std::move(contents)});
  bytes_ += bytes;
  lock.unlock();
  changed_.notify_all();
  return true;
}

std::optional<QueuedFile> FileQueue::pop() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return closed_ || finished_ || !files_.empty(); });
  if (closed_ || files_.empty()) return std::nullopt;
  QueuedFile file = std::move(files_.front());
  files_.pop_front();
  bytes_ -= weight(file.contents);
  lock.unlock();
  changed_.notify_all();
  return file;
}

void FileQueue::finish() {
  {
    const std::lock_guard lock(mutex_);
    finished_ = true;
  }
  changed_.notify_all();
}

void FileQueue::close() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    files_.clear();
    bytes_ = 0;
  }
  changed_.notify_all();
}

}  // namespace brackenmoor_dat::explorer
