#include "run_loop.hpp"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <check_runner/output_capture.hpp>

#include "check_execution.hpp"

namespace check_runner {
namespace {

// The kernel keeps at most this many bytes of a thread's name.
constexpr std::size_t THREAD_NAME_CAPACITY = 15;

// Names the calling thread after the check, truncated to what the kernel keeps.
void name_this_thread(std::string_view full_name) {
  const std::string name(full_name.substr(0, THREAD_NAME_CAPACITY));
  pthread_setname_np(pthread_self(), name.c_str());
}

// Runs one check on the calling thread with its output collected or sent to
// `out`, and times it.
CheckOutcome run_one(const CheckDescriptor& check, bool capture, std::ostream& out) {
  CheckOutcome outcome{&check, CheckStatus::Failed, {}, {}};
  const auto started = std::chrono::steady_clock::now();
  if (capture) {
    const ScopedOutput collect(outcome.output);
    outcome.status = execute_check(check);
  } else {
    const ScopedOutput pass_through(out);
    outcome.status = execute_check(check);
  }
  outcome.duration = std::chrono::steady_clock::now() - started;
  return outcome;
}

// Finished checks handed from the worker threads to the reporting thread.
class CompletionQueue {
 public:
  // Called by a worker as its check ends.
  void push(std::size_t index, CheckOutcome outcome) {
    {
      const std::scoped_lock hold(mutex_);
      finished_.emplace_back(index, std::move(outcome));
    }
    ready_.notify_one();
  }

  // Waits for the next check to end and returns its position and outcome.
  std::pair<std::size_t, CheckOutcome> pop() {
    std::unique_lock hold(mutex_);
    ready_.wait(hold, [this] { return !finished_.empty(); });
    auto next = std::move(finished_.front());
    finished_.pop_front();
    return next;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::pair<std::size_t, CheckOutcome>> finished_;
};

}  // namespace

std::vector<CheckOutcome> run_checks(std::span<const SelectedCheck> checks,
                                     std::size_t thread_count, bool capture, ReportWriter& report,
                                     std::ostream& out) {
  const std::size_t most_at_once = std::max<std::size_t>(thread_count, 1);
  std::vector<CheckOutcome> outcomes;
  outcomes.reserve(checks.size());
  std::vector<std::thread> workers(checks.size());
  CompletionQueue completions;

  const auto record = [&](CheckOutcome outcome) {
    const std::scoped_lock hold(output_lock());
    report.check_finished(outcome);
    outcomes.push_back(std::move(outcome));
  };

  std::size_t next = 0;
  std::size_t running = 0;
  while (next < checks.size() || running > 0) {
    while (next < checks.size() && running < most_at_once) {
      const SelectedCheck& selected = checks[next];
      {
        const std::scoped_lock hold(output_lock());
        report.check_started(selected.check->full_name);
      }
      if (!selected.runs) {
        record({selected.check, CheckStatus::Ignored, {}, {}});
        ++next;
        continue;
      }
      workers[next] =
          std::thread([&completions, &out, capture, index = next, &check = *selected.check] {
            name_this_thread(check.full_name);
            completions.push(index, run_one(check, capture, out));
          });
      ++running;
      ++next;
    }
    if (running == 0) {
      break;
    }
    auto [index, outcome] = completions.pop();
    workers[index].join();
    --running;
    record(std::move(outcome));
  }
  return outcomes;
}

}  // namespace check_runner
