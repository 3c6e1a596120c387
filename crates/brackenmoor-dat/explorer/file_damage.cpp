#include "file_damage.hpp"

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

bool is_damaged_file(const DatError& error) {
  if (error.get_if<DatError::DecompressionFailed>() != nullptr) return true;
  if (error.get_if<DatError::Corruption>() != nullptr) return true;
  const auto* io = error.get_if<DatError::Io>();
  return io != nullptr && io->error.kind() == IoErrorKind::UnexpectedEof;
}

}  // namespace brackenmoor_dat::explorer
