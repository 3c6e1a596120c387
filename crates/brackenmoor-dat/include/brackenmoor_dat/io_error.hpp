/// \file
/// An I/O error: what a file operation reports when it fails. It carries a kind,
/// the operating system's error number where there is one, and a message.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include <brackenmoor_dat/export.hpp>

namespace brackenmoor_dat {

/// The class of an I/O failure; operating system error numbers map onto these.
enum class IoErrorKind {
  NotFound,
  PermissionDenied,
  Interrupted,
  UnexpectedEof,
  IsADirectory,
  NotADirectory,
  InvalidInput,
  InvalidFilename,
  FilesystemLoop,
  OutOfMemory,
  WouldBlock,
  Other,
};

/// The text of the end of data inside an exact read (an integer field, a
/// positioned read of a block chain).
inline constexpr std::string_view FILL_WHOLE_BUFFER_TEXT = "failed to fill whole buffer";

/// The name of `kind` as written in debug forms, e.g. "UnexpectedEof".
BRACKENMOOR_DAT_EXPORT std::string_view io_error_kind_name(IoErrorKind kind) noexcept;

/// An I/O failure. Either an operating system error (kind, error number and the
/// system's text for it) or a library-made error (kind and text only). Formats
/// with fmt: "{}" gives message(), "{:?}" debug().
class BRACKENMOOR_DAT_EXPORT IoError {
 public:
  /// A library-made error of `kind` with `message`.
  IoError(IoErrorKind kind, std::string message);

  /// The operating system error `code` (an errno value), with the system's text.
  static IoError from_os_error(int code);

  /// The end of data inside an exact read: UnexpectedEof, "failed to fill whole buffer".
  static IoError fill_whole_buffer();

  /// The class of the failure.
  IoErrorKind kind() const noexcept { return kind_; }
  /// The operating system's error number, when this is an operating system error.
  std::optional<int> os_code() const noexcept { return os_code_; }

  /// One line: "{system text} (os error {code})" for an operating system error,
  /// otherwise the message itself.
  std::string message() const;

  /// The structural form: `Os { code: 2, kind: NotFound, message: "..." }` or
  /// `Error { kind: UnexpectedEof, message: "..." }`.
  std::string debug() const;

  /// Equal when kind, error number and message are.
  friend bool operator==(const IoError&, const IoError&) = default;

 private:
  IoError(IoErrorKind kind, int code, std::string message);

  IoErrorKind kind_;
  std::optional<int> os_code_;
  std::string message_;
};

namespace detail {

/// The fmt formatter of the library's error types (IoError, ReadError,
/// DatError): "{}" writes a value's message form and "{:?}" its debug form.
/// `Value` provides message() and debug(), both returning std::string.
template <typename Value>
struct MessageOrDebugFormatter {
  bool debug = false;

  /// Accepts an empty format specifier (message form) or "?" (debug form).
  constexpr auto parse(fmt::format_parse_context& context) -> decltype(context.begin()) {
    auto position = context.begin();
    if (position != context.end() && *position == '?') {
      debug = true;
      ++position;
    }
    if (position != context.end() && *position != '}') {
      throw fmt::format_error("only {} and {:?} are supported for this type");
    }
    return position;
  }

  /// Writes the message or debug form of `value`.
  template <typename FormatContext>
  auto format(const Value& value, FormatContext& context) const -> decltype(context.out()) {
    const std::string text = debug ? value.debug() : value.message();
    return fmt::format_to(context.out(), "{}", text);
  }
};

}  // namespace detail
}  // namespace brackenmoor_dat

namespace fmt {

// "{}" writes an IoError's message form, "{:?}" its debug form.
template <>
struct formatter<brackenmoor_dat::IoError>
    : brackenmoor_dat::detail::MessageOrDebugFormatter<brackenmoor_dat::IoError> {};

}  // namespace fmt
