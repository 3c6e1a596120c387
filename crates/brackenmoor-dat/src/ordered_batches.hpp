// Batches read on worker threads and handed over in order: the bulk reader's
// read-ahead. Each worker thread reads whole batches with state of its own
// (its read window); the calling thread takes each batch's result in turn.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "read_stop.hpp"

namespace brackenmoor_dat {

// Reads batches 0 to `count` - 1, each by read(batch, worker) on one of
// `threads` worker threads (on the calling thread when 0, or when no thread
// can be started), at most `threads` batches ahead of the one taken last,
// and hands each result, in order, to take(batch, result) on the calling
// thread until it returns false or `stop` is requested. `make_worker()` makes
// each thread's state. However it ends, `stop` is requested and the workers
// are joined before it returns; an exception from `read` or `make_worker` is
// thrown again on the calling thread.
template <typename Result, typename MakeWorker, typename Read, typename Take>
void read_batches_in_order(std::size_t count, unsigned threads, ReadStop& stop,
                           const MakeWorker& make_worker, const Read& read, const Take& take) {
  if (threads == 0 || count <= 1) {
    auto worker = make_worker();
    for (std::size_t batch = 0; batch < count; ++batch) {
      Result result = read(batch, worker);
      if (stop.requested() || !take(batch, std::move(result))) break;
    }
    stop.request();
    return;
  }

  std::mutex mutex;
  std::condition_variable ready;  // a batch was read, or a worker failed
  std::condition_variable room;   // a batch was taken, or the reading ends
  std::map<std::size_t, Result> read_batches;
  std::size_t next_to_read = 0;
  std::size_t next_to_take = 0;
  std::exception_ptr failure;
  bool leaving = false;

  const auto work = [&] {
    try {
      auto worker = make_worker();
      while (true) {
        std::unique_lock lock(mutex);
        room.wait(lock, [&] {
          return leaving || next_to_read >= count || next_to_read < next_to_take + threads;
        });
        if (leaving || next_to_read >= count) return;
        const std::size_t batch = next_to_read++;
        lock.unlock();
        Result result = read(batch, worker);
        lock.lock();
        read_batches.emplace(batch, std::move(result));
        ready.notify_all();
      }
    } catch (...) {
      const std::lock_guard lock(mutex);
      if (!failure) failure = std::current_exception();
      leaving = true;
      ready.notify_all();
    }
  };
  std::vector<std::jthread> workers;
  for (unsigned thread = 0; thread < threads; ++thread) {
    try {
      workers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // the workers started read alone
    }
  }
  if (workers.empty()) {
    read_batches_in_order<Result>(count, 0, stop, make_worker, read, take);
    return;
  }
  // However the taking ends, the workers stop at their next read and are joined.
  const auto finish = [&] {
    stop.request();
    {
      const std::lock_guard lock(mutex);
      leaving = true;
    }
    room.notify_all();
    workers.clear();
  };
  try {
    for (std::size_t batch = 0; batch < count; ++batch) {
      std::unique_lock lock(mutex);
      ready.wait(lock, [&] { return failure || read_batches.contains(batch); });
      if (failure) break;
      Result result = std::move(read_batches.at(batch));
      read_batches.erase(batch);
      next_to_take = batch + 1;
      lock.unlock();
      room.notify_all();
      if (stop.requested() || !take(batch, std::move(result))) break;
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace brackenmoor_dat
