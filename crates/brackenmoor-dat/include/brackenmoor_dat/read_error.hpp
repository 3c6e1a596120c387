/// \file
/// The record reader's error: the I/O failure that stopped a record, with the
/// context notes gathered on its way out, innermost first.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <brackenmoor_dat/export.hpp>
#include <brackenmoor_dat/io_error.hpp>

namespace brackenmoor_dat {

/// The text of the end of data inside a fixed-count byte field.
inline constexpr std::string_view NOT_ENOUGH_BYTES_TEXT = "not enough bytes in reader";

/// The note that introduces a failure to move back to a failed record's start.
inline constexpr std::string_view REWIND_NOTE = "rewinding after a failure";

/// A failed record: the underlying I/O error and the notes added by each field
/// and record it passed through ("While parsing field 'x' in Y"), innermost first.
/// Formats with fmt: "{}" gives message(), "{:?}" debug().
class BRACKENMOOR_DAT_EXPORT ReadError {
 public:
  /// The failure `error`, with no notes yet.
  explicit ReadError(IoError error);

  /// The I/O failure that stopped the record.
  const IoError& error() const noexcept { return error_; }
  /// The notes, innermost first.
  const std::vector<std::string>& notes() const noexcept { return notes_; }

  /// Appends the note "While parsing field '{field}' in {record}".
  void add_field_note(std::string_view field, std::string_view record);

  /// Appends the note for a failed rewind: "rewinding after a failure: {error}".
  void add_rewind_failure(const IoError& rewind_error);

  /// One line: the I/O message, then each note, joined by "; ".
  std::string message() const;

  /// `ReadError { error: <I/O debug form>, notes: ["...", ...] }`.
  std::string debug() const;

  /// Equal when their errors and notes are.
  friend bool operator==(const ReadError&, const ReadError&) = default;

 private:
  IoError error_;
  std::vector<std::string> notes_;
};

}  // namespace brackenmoor_dat

namespace fmt {

// "{}" writes a ReadError's message form, "{:?}" its debug form.
template <>
struct formatter<brackenmoor_dat::ReadError>
    : brackenmoor_dat::detail::MessageOrDebugFormatter<brackenmoor_dat::ReadError> {};

}  // namespace fmt
