/*
 * Sorts an error by the kind it holds, once into words for display and once into a yes or no on
 * whether the stored bytes are at fault.
 */
#include "file_damage.hpp"

#include <fmt/format.h>

namespace brackenmoor_dat::explorer {

std::string damage_reason(const DatError& error) {
  if (error.get_if<DatError::DecompressionFailed>() != nullptr) return "short stream";
  if (error.get_if<DatError::Corruption>() != nullptr) return "damaged block chain";
  if (error.get_if<DatError::NotFound>() != nullptr) return "not in the archive";
  if (const auto* io = error.get_if<DatError::Io>()) {
    return io->error.kind() == IoErrorKind::UnexpectedEof ? "chain past end of file" : "read error";
  }
  return "unreadable";
}

FileDamage file_damage(const DatError& error) {
  return FileDamage{damage_reason(error), error.message()};
}

std::string damage_text(const FileDamage& damage) {
  return fmt::format("{} ({})", damage.reason, damage.message);
}

// NotFound gives false although damage_reason has words for it. Among Io errors only an unexpected
// end of file counts as damage.
bool is_damaged_file(const DatError& error) {
  if (error.get_if<DatError::DecompressionFailed>() != nullptr) return true;
  if (error.get_if<DatError::Corruption>() != nullptr) return true;
  const auto* io = error.get_if<DatError::Io>();
  return io != nullptr && io->error.kind() == IoErrorKind::UnexpectedEof;
}

}  // namespace brackenmoor_dat::explorer
