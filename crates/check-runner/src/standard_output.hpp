// The report's way to standard output: a stream buffer over a file descriptor
// that keeps the reason its first failed write failed, so that the runner can
// say why the report could not be written.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>
#include <system_error>

namespace check_runner {

// An unbuffered output stream buffer over a file descriptor, which it does not own.
class DescriptorBuffer final : public std::streambuf {
 public:
  // Writes to `descriptor`, which must stay open while the buffer is used.
  explicit DescriptorBuffer(int descriptor) : descriptor_(descriptor) {}

  // The error of the first write that failed, or no error.
  std::error_code error() const noexcept { return error_; }

 protected:
  // Writes the bytes whole, retrying after interruptions; after a failure
  // writes nothing more and returns how many bytes were written.
  std::streamsize xsputn(const char* data, std::streamsize size) override;

  // Writes one character; eof when it could not be written.
  int_type overflow(int_type character) override;

 private:
  int descriptor_;
  std::error_code error_;
};

// Why writing to `stream` failed: the error its DescriptorBuffer met, or an
// input/output error for a stream of any other kind.
std::error_code write_error(const std::ostream& stream);

// `error` as the runner reports a failed write:
// Os { code: 28, kind: StorageFull, message: "No space left on device" }.
std::string describe_write_error(std::error_code error);

}  // namespace check_runner
