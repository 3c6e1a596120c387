// The program's one printing facility. While a thread runs a check under
// capture, what it prints is collected for that check; otherwise it goes
// straight to standard output. Only check_runner::print and write_output are
// collected: writes to std::cout, stdout or file descriptor 1 bypass capture.
#pragma once

#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace check_runner {

// Writes `text` where the calling thread's output goes: the running check's
// buffer, the stream it was redirected to, or standard output (flushed). Thread-safe.
void write_output(std::string_view text);

// Formats the arguments and writes the result with write_output.
template <typename... Args>
void print(fmt::format_string<Args...> format, Args&&... args) {
  write_output(fmt::format(format, std::forward<Args>(args)...));
}

// The lock held around every write to a shared stream, so that concurrent
// writers never interleave within one write; the runner holds it while reporting.
std::mutex& output_lock();

// For its lifetime, sends the calling thread's output somewhere else; the
// previous destination is restored on destruction. Scopes nest.
class ScopedOutput {
 public:
  // Collects the calling thread's output into `buffer`, which must outlive this scope.
  explicit ScopedOutput(std::string& buffer);

  // Writes the calling thread's output to `stream`, each write whole and
  // flushed under output_lock(); `stream` must outlive this scope.
  explicit ScopedOutput(std::ostream& stream);

  // Restores the destination in force before this scope.
  ~ScopedOutput();

  ScopedOutput(const ScopedOutput&) = delete;
  ScopedOutput& operator=(const ScopedOutput&) = delete;

 private:
  std::string* previous_buffer_;
  std::ostream* previous_stream_;
};

}  // namespace check_runner
