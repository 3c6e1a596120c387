/*
 * Sends report bytes straight to a file descriptor and turns a failed write into text. The buffer
 * keeps its first error and accepts nothing afterwards; write_error later fetches that error
 * through the stream, and describe_write_error formats it.
 */
#include "standard_output.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

#include <fmt/format.h>

#include <check_runner/debug_format.hpp>

namespace check_runner {
namespace {

// The kind of an operating system error, by the names test tools know for the
// errors a write can meet.
std::string_view error_kind(int code) {
  static constexpr std::array<std::pair<int, std::string_view>, 10> KINDS{{
      {ENOSPC, "StorageFull"},
      {EPIPE, "BrokenPipe"},
      {EDQUOT, "FilesystemQuotaExceeded"},
      {EFBIG, "FileTooLarge"},
      {EAGAIN, "WouldBlock"},
      {EPERM, "PermissionDenied"},
      {EACCES, "PermissionDenied"},
      {EINVAL, "InvalidInput"},
      {EINTR, "Interrupted"},
      {ENOMEM, "OutOfMemory"},
  }};
  for (const auto& [known, kind] : KINDS) {
    if (known == code) {
      return kind;
    }
  }
  return "Uncategorized";
}

}  // namespace

std::streamsize DescriptorBuffer::xsputn(const char* data, std::streamsize size) {
  std::streamsize written = 0;
  while (written < size && !error_) {
    const ssize_t count =
        ::write(descriptor_, data + written, static_cast<std::size_t>(size - written));
    if (count > 0) {
      // A short write is progress: if 4 of 10 bytes go out, the next pass offers the remaining 6.
      written += count;
    } else if (count == 0 || errno != EINTR) {
      // An interrupted call records nothing, so the loop tries again. A zero count sets no errno,
      // so EIO stands in; without an error the loop could spin forever.
      error_ = std::error_code(count == 0 ? EIO : errno, std::system_category());
    }
  }
  return written;
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type character) {
  if (traits_type::eq_int_type(character, traits_type::eof())) {
    // There is no character to write, and returning eof itself would signal failure.
    return traits_type::not_eof(character);
  }
  const char byte = traits_type::to_char_type(character);
  return xsputn(&byte, 1) == 1 ? character : traits_type::eof();
}

std::error_code write_error(const std::ostream& stream) {
  // The cast gives null for any other buffer type or for a stream without a buffer, which leads to
  // the EIO fallback.
  if (const auto* buffer = dynamic_cast<const DescriptorBuffer*>(stream.rdbuf());
      buffer != nullptr && buffer->error()) {
    return buffer->error();
  }
  return std::error_code(EIO, std::system_category());
}

std::string describe_write_error(std::error_code error) {
  return fmt::format("Os {{ code: {}, kind: {}, message: {} }}", error.value(),
                     error_kind(error.value()), debug_quote(error.message()));
}

}  // namespace check_runner
