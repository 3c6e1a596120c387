/*
 * Sends each thread's output to the place named by two thread-local pointers, which ScopedOutput
 * sets and its destructor puts back, so scopes must end in reverse order on their own thread.
 * write_output takes output_lock only for streams; a capture buffer is appended to without it.
 */
#include <check_runner/output_capture.hpp>

#include <iostream>

namespace check_runner {
namespace {

// Where the calling thread's output goes: a capture buffer, else a stream,
// else standard output.
thread_local std::string* capture_buffer = nullptr;
thread_local std::ostream* redirect_stream = nullptr;

}  // namespace

std::mutex& output_lock() {
  static std::mutex lock;
  return lock;
}

void write_output(std::string_view text) {
  if (capture_buffer != nullptr) {
    capture_buffer->append(text);
    return;
  }
  std::ostream& stream = redirect_stream != nullptr ? *redirect_stream : std::cout;
  const std::scoped_lock hold(output_lock());
  stream.write(text.data(), static_cast<std::streamsize>(text.size()));
  stream.flush();
}

ScopedOutput::ScopedOutput(std::string& buffer)
    : previous_buffer_(capture_buffer), previous_stream_(redirect_stream) {
  capture_buffer = &buffer;
  redirect_stream = nullptr;
}

ScopedOutput::ScopedOutput(std::ostream& stream)
    : previous_buffer_(capture_buffer), previous_stream_(redirect_stream) {
  // write_output looks at the buffer first, so a stream scope inside a capture works only with the
  // buffer cleared.
  capture_buffer = nullptr;
  redirect_stream = &stream;
}

ScopedOutput::~ScopedOutput() {
  capture_buffer = previous_buffer_;
  redirect_stream = previous_stream_;
}

}  // namespace check_runner
