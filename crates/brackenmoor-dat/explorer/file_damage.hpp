// File damage: why a file of an archive cannot be read whole, in the few
// words that verify and diff show beside the error, and whether the fault
// lies in the archive's bytes or in reading them.
#pragma once

#include <string>

#include <brackenmoor_dat/error.hpp>

namespace brackenmoor_dat::explorer {

// The kind of failure `error` shows, in a few words: "short stream" (a
// compressed stream ends before the size it declares), "damaged block chain"
// (Corruption), "not in the archive" (NotFound), "chain past end of file" (Io
// at the end of the archive), "read error" (any other Io) or "unreadable"
// (anything else, memory exhausted among it).
std::string damage_reason(const DatError& error);

// Why a file could not be read whole in one archive, as verify and diff give
// it: the reason (damage_reason) and the error's message.
struct FileDamage {
  std::string reason;
  std::string message;
  friend bool operator==(const FileDamage&, const FileDamage&) = default;
};

// The damage `error` shows: its damage_reason and its message.
FileDamage file_damage(const DatError& error);

// The damage as verify and diff print it: the reason, then the message in
// parentheses.
std::string damage_text(const FileDamage& damage);

// Whether `error` says that the file's stored bytes are damaged (a short
// stream, a damaged block chain, a chain past the end of the archive), as
// opposed to a failure of reading them (a read error, memory exhausted),
// after which nothing is known of the file.
bool is_damaged_file(const DatError& error);

}  // namespace brackenmoor_dat::explorer
