/*
 * Turns operating system error numbers, and reads that hit the end of a file, into error values
 * that can be compared and printed. A system error keeps its number beside a coarse kind and the
 * system's text. An error built from a kind and a message alone has no number. The presence of
 * that number picks the form that both message() and debug() print.
 */
#include <brackenmoor_dat/io_error.hpp>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "text.hpp"

namespace brackenmoor_dat {
namespace {

IoErrorKind kind_of_os_error(int code) noexcept {
  switch (code) {
    case ENOENT: return IoErrorKind::NotFound;
    case EACCES:
    case EPERM: return IoErrorKind::PermissionDenied;
    case EINTR: return IoErrorKind::Interrupted;
    case EISDIR: return IoErrorKind::IsADirectory;
    case ENOTDIR: return IoErrorKind::NotADirectory;
    case EINVAL: return IoErrorKind::InvalidInput;
    case ENAMETOOLONG: return IoErrorKind::InvalidFilename;
    case ELOOP: return IoErrorKind::FilesystemLoop;
    case ENOMEM: return IoErrorKind::OutOfMemory;
    case EAGAIN: return IoErrorKind::WouldBlock;
    // Errors without a kind of their own stay distinguishable, since from_os_error keeps the
    // number as well.
    default: return IoErrorKind::Other;
  }
}

// The system's text for error number `code`, safe to call from any thread.
std::string os_error_text(int code) {
  char buffer[256] = {};
  // The GNU strerror_r returns the text, which may or may not live in `buffer`.
  return ::strerror_r(code, buffer, sizeof buffer);
}

}  // namespace

std::string_view io_error_kind_name(IoErrorKind kind) noexcept {
  switch (kind) {
    case IoErrorKind::NotFound: return "NotFound";
    case IoErrorKind::PermissionDenied: return "PermissionDenied";
    case IoErrorKind::Interrupted: return "Interrupted";
    case IoErrorKind::UnexpectedEof: return "UnexpectedEof";
    case IoErrorKind::IsADirectory: return "IsADirectory";
    case IoErrorKind::NotADirectory: return "NotADirectory";
    case IoErrorKind::InvalidInput: return "InvalidInput";
    case IoErrorKind::InvalidFilename: return "InvalidFilename";
    case IoErrorKind::FilesystemLoop: return "FilesystemLoop";
    case IoErrorKind::OutOfMemory: return "OutOfMemory";
    case IoErrorKind::WouldBlock: return "WouldBlock";
    case IoErrorKind::Other: return "Other";
  }
  // Reached only by a value outside the enumerators; leaving out a default case lets compilers
  // warn when a new kind is not named above.
  return "Other";
}

IoError::IoError(IoErrorKind kind, std::string message)
    : kind_(kind), message_(std::move(message)) {}

IoError::IoError(IoErrorKind kind, int code, std::string message)
    : kind_(kind), os_code_(code), message_(std::move(message)) {}

IoError IoError::from_os_error(int code) {
  return IoError(kind_of_os_error(code), code, os_error_text(code));
}

IoError IoError::fill_whole_buffer() {
  return IoError(IoErrorKind::UnexpectedEof, std::string(FILL_WHOLE_BUFFER_TEXT));
}

std::string IoError::message() const {
  // The number is appended here and not stored in message_, so ENOENT prints as "No such file or
  // directory (os error 2)".
  if (os_code_) return fmt::format("{} (os error {})", message_, *os_code_);
  return message_;
}

std::string IoError::debug() const {
  if (os_code_) {
    // Doubled braces are fmt's escape for one literal brace.
    return fmt::format("Os {{ code: {}, kind: {}, message: {} }}", *os_code_,
                       io_error_kind_name(kind_), text::quoted(message_));
  }
  return fmt::format("Error {{ kind: {}, message: {} }}", io_error_kind_name(kind_),
                     text::quoted(message_));
}

}  // namespace brackenmoor_dat
