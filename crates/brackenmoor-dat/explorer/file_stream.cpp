/*
 * Carries file bytes and file ends from a writer to a reader in runs. The writer fills writing_
 * without the lock, and pass_on moves it to passed_ under the mutex; next_in_reading takes it from
 * there into reading_, which the reader again uses without the lock. Emptied runs go back to the
 * writer through spare_.
 */
#include "file_stream.hpp"

#include <algorithm>
#include <utility>

namespace brackenmoor_dat::explorer {

namespace {

// Runs kept for use again beyond those in the stream.
constexpr std::size_t MOST_SPARE_RUNS = 2;

}  // namespace

FileStream::FileStream(std::size_t run_bytes, std::size_t run_files, std::size_t most_runs) noexcept
    : run_bytes_(std::max<std::size_t>(run_bytes, 1)),
      run_files_(std::max<std::size_t>(run_files, 1)),
      most_runs_(std::max<std::size_t>(most_runs, 1)) {}

bool FileStream::pass_on() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return closed_ || passed_.size() < most_runs_; });
  if (closed_) return false;
  passed_.push_back(std::move(writing_));
  writing_ = Run{};
  if (!spare_.empty()) {
    writing_ = std::move(spare_.back());
    spare_.pop_back();
  }
  lock.unlock();
  changed_.notify_all();
  return true;
}

bool FileStream::write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    // A full run is passed on only when more bytes come, so that the end of a file that just
    // filled it can still join it. Past this line the run has room, so the subtraction below
    // cannot wrap, even after a run larger than run_bytes_.
    if (writing_.bytes.size() >= run_bytes_ && !pass_on()) return false;
    if (writing_.bytes.capacity() < run_bytes_) writing_.bytes.reserve(run_bytes_);
    const std::size_t taken = std::min(bytes.size(), run_bytes_ - writing_.bytes.size());
    writing_.bytes.insert(writing_.bytes.end(), bytes.begin(),
                          bytes.begin() + static_cast<std::ptrdiff_t>(taken));
    bytes = bytes.subspan(taken);
  }
  return true;
}

bool FileStream::write(std::vector<std::uint8_t>&& bytes) {
  // Only bytes that would fill much of a run are worth a run of their own.
  if (!writing_.bytes.empty() || bytes.size() < run_bytes_ / 2) {
    return write(std::span<const std::uint8_t>(bytes));
  }
  // Ends already in this run belong to empty files at offset 0, so they stay right when the bytes
  // come in.
  writing_.bytes.swap(bytes);
  return true;
}

bool FileStream::end_file(std::uint32_t id, FileCheck check) {
  writing_.ends.push_back(EndInRun{writing_.bytes.size(), StreamedFileEnd{id, std::move(check)}});
  // The run stays open for more small files until either bound is reached. With run_files_ at 3,
  // files of 0, 37 and 74 bytes travel together, their ends at 0, 37 and 111.
  if (writing_.ends.size() < run_files_ && writing_.bytes.size() < run_bytes_) {
    const std::lock_guard lock(mutex_);
    return !closed_;
  }
  return pass_on();
}

void FileStream::finish() {
  {
    const std::lock_guard lock(mutex_);
    // The last run goes in without waiting for room, so passed_ may hold one more than most_runs_.
    if (!writing_.bytes.empty() || !writing_.ends.empty()) passed_.push_back(std::move(writing_));
    finished_ = true;
  }
  changed_.notify_all();
}

bool FileStream::next_in_reading() {
  if (reading_offset_ < reading_.bytes.size() || reading_end_ < reading_.ends.size()) return true;
  std::unique_lock lock(mutex_);
  // Clearing keeps the capacity, which is what makes a spare run worth keeping; it also ends the
  // view the last read gave.
  reading_.bytes.clear();
  reading_.ends.clear();
  if (spare_.size() < MOST_SPARE_RUNS) spare_.push_back(std::move(reading_));
  reading_ = Run{};
  reading_offset_ = 0;
  reading_end_ = 0;
  changed_.wait(lock, [&] { return closed_ || finished_ || !passed_.empty(); });
  if (closed_ || passed_.empty()) return false;
  reading_ = std::move(passed_.front());
  passed_.pop_front();
  lock.unlock();
  changed_.notify_all();
  return true;
}

std::span<const std::uint8_t> FileStream::read(std::size_t most) {
  if (!next_in_reading()) return {};
  // A view stops at the next file's end. With ends at 37 and 111 and the first one taken,
  // read(250) gives 74 bytes, then nothing until take_end moves on.
  const std::size_t file_end = reading_end_ < reading_.ends.size()
                                   ? reading_.ends[reading_end_].offset
                                   : reading_.bytes.size();
  const std::size_t taken = std::min(most, file_end - reading_offset_);
  const auto view = std::span<const std::uint8_t>(reading_.bytes).subspan(reading_offset_, taken);
  reading_offset_ += taken;
  return view;
}

std::optional<StreamedFileEnd> FileStream::take_end() {
  while (next_in_reading()) {
    if (reading_end_ < reading_.ends.size()) {
      EndInRun& end = reading_.ends[reading_end_++];
      reading_offset_ = end.offset;
      return std::move(end.end);
    }
    // The file goes on in the next run.
    reading_offset_ = reading_.bytes.size();
  }
  return std::nullopt;
}

void FileStream::close() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    passed_.clear();
    spare_.clear();
  }
  changed_.notify_all();
}

}  // namespace brackenmoor_dat::explorer
