/*
 * Reads from either a file or a span of bytes, and lets a record be decoded field by field with
 * its error examined once at the end. FieldReader remembers where the record starts, keeps the
 * first error and skips the reads after it. Taking the error moves the reader back to that start,
 * so a nested record rewinds to its own start before the enclosing one rewinds further.
 */
#include <brackenmoor_dat/record_reader.hpp>

#include <algorithm>
#include <string>

namespace brackenmoor_dat {

std::expected<std::uint64_t, IoError> RecordReader::position() const {
  if (file_ != nullptr) return file_->position();
  return position_;
}

std::expected<void, IoError> RecordReader::seek(std::uint64_t position) {
  if (file_ != nullptr) return file_->seek(position);
  position_ = position;
  return {};
}

std::expected<std::size_t, IoError> RecordReader::read(std::span<std::uint8_t> into) {
  if (file_ != nullptr) return file_->read(into);
  // A seek may have gone past the end; testing this first keeps the subtraction below from
  // wrapping.
  if (position_ >= bytes_.size()) return 0;
  const std::size_t available = bytes_.size() - static_cast<std::size_t>(position_);
  const std::size_t count = std::min(available, into.size());
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(position_), count, into.begin());
  position_ += count;
  return count;
}

// A failed position query becomes the record's error without a field note, and start_ stays empty,
// so no rewind is tried later.
FieldReader::FieldReader(RecordReader& reader, std::string_view record_name)
    : reader_(reader), record_name_(record_name) {
  auto start = reader_.position();
  if (start) {
    start_ = *start;
  } else {
    error_.emplace(std::move(start).error());
  }
}

std::uint32_t FieldReader::u32(std::string_view field_name) {
  std::array<std::uint8_t, 4> bytes{};
  fill(bytes, field_name, FILL_WHOLE_BUFFER_TEXT);
  return decode_fixed32(bytes);
}

void FieldReader::fill(std::span<std::uint8_t> into, std::string_view field_name,
                       std::string_view end_text) {
  // The destination is left untouched once an error is stored, so u32() then decodes its initial
  // zeros.
  if (error_) return;
  auto count = reader_.read(into);
  if (!count) {
    fail(ReadError(std::move(count).error()), field_name);
  } else if (*count < into.size()) {
    fail(ReadError(IoError(IoErrorKind::UnexpectedEof, std::string(end_text))), field_name);
  }
}

void FieldReader::fail(ReadError error, std::string_view field_name) {
  error.add_field_note(field_name, record_name_);
  error_.emplace(std::move(error));
}

// Call only while error_ holds a value. A failed rewind is added as a note and does not replace
// the original error.
ReadError FieldReader::take_error_after_rewind() {
  ReadError error = std::move(*error_);
  error_.reset();
  if (start_) {
    if (auto rewound = reader_.seek(*start_); !rewound) error.add_rewind_failure(rewound.error());
  }
  return error;
}

}  // namespace brackenmoor_dat
