/*
 * Decompresses LRS streams held in memory and finds the path of the portal archive. A stored
 * stream opens with its declared size and goes on with tokens; one function returns whatever the
 * tokens give, and the checked one also compares that with the declared size.
 */
#include <brackenmoor_dat/utils.hpp>

#include <cstdlib>
#include <string>

#include <brackenmoor_dat/archive_format.hpp>
#include <brackenmoor_dat/coding.hpp>

#include <brackenmoor_dat/internal/lrs_decoder.hpp>
#include <brackenmoor_dat/internal/portal_dat_choice.hpp>

#ifndef BRACKENMOOR_DAT_FALLBACK_PORTAL_DAT
#error "BRACKENMOOR_DAT_FALLBACK_PORTAL_DAT must name the portal archive's fallback location"
#endif

namespace brackenmoor_dat::utils {

std::optional<std::uint32_t> lrs_declared_size(std::span<const std::uint8_t> stored) noexcept {
  if (stored.size() < LRS_DECLARED_SIZE_LENGTH) return std::nullopt;
  return decode_fixed32(stored.first<LRS_DECLARED_SIZE_LENGTH>());
}

std::uint64_t most_lrs_plain_size(std::uint64_t stored_size) noexcept {
  if (stored_size < LRS_DECLARED_SIZE_LENGTH) return stored_size;
  const std::uint64_t token_bytes = stored_size - LRS_DECLARED_SIZE_LENGTH;
  if (token_bytes == 0) return 0;
  // A partial group counts as a whole one: 2 token bytes give one group, 136 bytes. An exact
  // multiple gets a group to spare, which keeps the result an upper bound.
  return (token_bytes / LRS_GROUP_INPUT + 1) * LRS_GROUP_OUTPUT;
}

std::vector<std::uint8_t> decompress_lrs(std::span<const std::uint8_t> stored) {
  return decode_lrs(stored, available_lrs_group_decodings().front());
}

std::expected<std::vector<std::uint8_t>, DatError> decompress_lrs_checked(
    std::uint32_t file_id, std::span<const std::uint8_t> stored) {
  std::vector<std::uint8_t> plain = decompress_lrs(stored);
  const std::optional<std::uint32_t> declared_size = lrs_declared_size(stored);
  // Input too short to declare a size has nothing to be compared with and comes back unchanged.
  if (!declared_size || plain.size() == *declared_size) return plain;
  return std::unexpected(DatError::DecompressionFailed{
      .file_id = file_id, .declared_size = *declared_size, .produced_size = plain.size()});
}

std::filesystem::path fallback_portal_dat_path() {
  return std::filesystem::path(BRACKENMOOR_DAT_FALLBACK_PORTAL_DAT);
}

std::optional<std::filesystem::path> get_portal_dat_path() {
  const std::string variable(PORTAL_DAT_VARIABLE);
  // getenv gives null for an unset variable, which selects the fallback.
  return choose_portal_dat_path(std::getenv(variable.c_str()), fallback_portal_dat_path());
}

}  // namespace brackenmoor_dat::utils
