/*
 * Keeps one I/O error and appends notes to it as the failure passes outwards, so the innermost
 * field comes first. The notes never alter the error itself, and both renderings walk them in the
 * order they were added.
 */
#include <brackenmoor_dat/read_error.hpp>

#include <utility>

#include <fmt/format.h>

#include "text.hpp"

namespace brackenmoor_dat {

ReadError::ReadError(IoError error) : error_(std::move(error)) {}

void ReadError::add_field_note(std::string_view field, std::string_view record) {
  notes_.push_back(fmt::format("While parsing field '{}' in {}", field, record));
}

void ReadError::add_rewind_failure(const IoError& rewind_error) {
  notes_.push_back(fmt::format("{}: {}", REWIND_NOTE, rewind_error.message()));
}

std::string ReadError::message() const {
  std::string result = error_.message();
  for (const std::string& note : notes_) {
    result += "; ";
    result += note;
  }
  return result;
}

std::string ReadError::debug() const {
  std::string notes;
  // With no notes the loop leaves the text empty, and the list renders as [].
  for (const std::string& note : notes_) {
    if (!notes.empty()) notes += ", ";
    notes += text::quoted(note);
  }
  return fmt::format("ReadError {{ error: {}, notes: [{}] }}", error_.debug(), notes);
}

}  // namespace brackenmoor_dat
