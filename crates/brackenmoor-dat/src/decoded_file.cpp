/*
 * Decompresses a stored file only when its read succeeded and its entry is flagged, reporting
 * exhausted memory as an error value.
 */
#include "decoded_file.hpp"

#include <new>

#include <fmt/format.h>

#include <brackenmoor_dat/utils.hpp>

#include "block_chain.hpp"

namespace brackenmoor_dat {

std::expected<std::vector<std::uint8_t>, DatError> decoded_file(
    const DatFileEntry& entry, std::expected<std::vector<std::uint8_t>, DatError> stored,
    bool checked) {
  // A failed read leaves here, so `*stored` below always holds bytes.
  if (!stored || !entry.is_compressed()) return stored;
  // Only std::bad_alloc is turned into an error; other exceptions reach the caller.
  try {
    if (checked) return utils::decompress_lrs_checked(entry.id, *stored);
    return utils::decompress_lrs(*stored);
  } catch (const std::bad_alloc&) {
    return std::unexpected(
        allocation_failure(fmt::format("the decompressed file {:08X}", entry.id)));
  }
}

}  // namespace brackenmoor_dat
