/// \file
/// The record reader: decodes records stored in an archive under one convention.
/// Integers are little-endian, fields lie back to back in declared order, a
/// failed field adds the note "While parsing field '{}' in {}", and after a
/// failed record the position is back at the record's first byte.
///
/// A decoder names each field once, in order:
///
///   FieldReader fields(reader, "CombatManeuver");
///   CombatManeuver row{.style = fields.u32("style"), ...};
///   return fields.finish(std::move(row));
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <brackenmoor_dat/coding.hpp>
#include <brackenmoor_dat/export.hpp>
#include <brackenmoor_dat/io_error.hpp>
#include <brackenmoor_dat/read_error.hpp>
#include <brackenmoor_dat/read_only_file.hpp>

namespace brackenmoor_dat {

/// A position in a byte source: an in-memory byte span, or an open file read at
/// (and moving) its own position.
class BRACKENMOOR_DAT_EXPORT RecordReader {
 public:
  /// Reads `bytes` starting at `position`. The bytes must outlive the reader.
  explicit RecordReader(std::span<const std::uint8_t> bytes, std::uint64_t position = 0) noexcept
      : bytes_(bytes), position_(position) {}

  /// Reads `file` at its own position. The file must outlive the reader.
  explicit RecordReader(const ReadOnlyFile& file) noexcept : file_(&file) {}

  /// The current read position. In memory it cannot fail; a file fails with
  /// the operating system's error (a pipe has no position).
  std::expected<std::uint64_t, IoError> position() const;

  /// Moves the read position to `position`, which may lie past the end (reads
  /// there give nothing). In memory it cannot fail; a file fails with the
  /// operating system's error.
  std::expected<void, IoError> seek(std::uint64_t position);

  /// Fills `into` as far as the data reaches; returns the count read, which is
  /// short only at the end of the data. In memory it cannot fail; a file fails
  /// with the operating system's error.
  std::expected<std::size_t, IoError> read(std::span<std::uint8_t> into);

 private:
  std::span<const std::uint8_t> bytes_;
  std::uint64_t position_ = 0;
  const ReadOnlyFile* file_ = nullptr;
};

/// Decodes the fields of one record, in order, from a RecordReader. After the
/// first failure every later field read does nothing and yields a zero value;
/// finish() then hands out the error and rewinds to the record's first byte.
class BRACKENMOOR_DAT_EXPORT FieldReader {
 public:
  /// Starts the record `record_name` at the reader's current position.
  FieldReader(RecordReader& reader, std::string_view record_name);

  FieldReader(const FieldReader&) = delete;
  FieldReader& operator=(const FieldReader&) = delete;

  /// An unsigned 32-bit little-endian field; end of data gives "failed to fill whole buffer".
  std::uint32_t u32(std::string_view field_name);

  /// A field of exactly `Size` raw bytes; end of data gives "not enough bytes in reader".
  template <std::size_t Size>
  std::array<std::uint8_t, Size> bytes(std::string_view field_name) {
    std::array<std::uint8_t, Size> value{};
    fill(value, field_name, NOT_ENOUGH_BYTES_TEXT);
    return value;
  }

  /// A counted sequence of `count` records, each decoded by `decode(RecordReader&)`,
  /// which returns std::expected<Element, ReadError>. Elements are appended one
  /// at a time, so a damaged count fails at the end of the data without
  /// reserving room for it.
  template <typename Decode>
  auto sequence(std::string_view field_name, std::uint64_t count, Decode&& decode) {
    using Element = typename std::invoke_result_t<Decode&, RecordReader&>::value_type;
    std::vector<Element> elements;
    for (std::uint64_t index = 0; index < count && !error_; ++index) {
      auto element = decode(reader_);
      if (!element) {
        fail(std::move(element).error(), field_name);
      } else {
        elements.push_back(std::move(*element));
      }
    }
    return elements;
  }

  /// True once a field has failed.
  bool failed() const noexcept { return error_.has_value(); }

  /// Ends the record: `record` when every field was read, otherwise the first
  /// failure, after moving the position back to the record's first byte (a
  /// failed move adds its error under the note "rewinding after a failure").
  template <typename Record>
  std::expected<Record, ReadError> finish(Record record) {
    if (!error_) return record;
    return std::unexpected(take_error_after_rewind());
  }

 private:
  // Reads exactly `into.size()` bytes; at the end of data fails the field with
  // an UnexpectedEof error whose text is `end_text`.
  void fill(std::span<std::uint8_t> into, std::string_view field_name, std::string_view end_text);

  // Records `error` as the record's failure, adding the note of `field_name`.
  void fail(ReadError error, std::string_view field_name);

  ReadError take_error_after_rewind();

  RecordReader& reader_;
  std::string_view record_name_;
  std::optional<std::uint64_t> start_;
  std::optional<ReadError> error_;
};

}  // namespace brackenmoor_dat
