#include <brackenmoor_dat/utils.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include <brackenmoor_dat/coding.hpp>

#include "portal_dat_choice.hpp"
#include "text.hpp"

#ifndef BRACKENMOOR_DAT_LIBRARY_DIR
#error "BRACKENMOOR_DAT_LIBRARY_DIR must name the library's source directory"
#endif

namespace brackenmoor_dat::utils {
namespace {

// The declared plain size takes the first four bytes of a compressed file.
constexpr std::size_t LRS_SIZE_PREFIX = 4;
// A back-reference's distance is its low byte plus the high four bits of its
// second byte; its length is the second byte's low four bits plus this.
constexpr std::size_t LRS_MINIMUM_MATCH = 2;
// The most output a stream can produce per 17 input bytes: one flag byte and
// eight two-byte back-references of the longest length (17 bytes each).
constexpr std::size_t LRS_GROUP_INPUT = 17;
constexpr std::size_t LRS_GROUP_OUTPUT = 8 * 17;

// Existence test: the metadata query, following links, succeeds.
bool exists_following_links(const std::filesystem::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

}  // namespace

std::vector<std::uint8_t> decompress_lrs(std::span<const std::uint8_t> stored) {
  if (stored.size() < LRS_SIZE_PREFIX) return {stored.begin(), stored.end()};
  const std::size_t declared_size = decode_fixed32(stored.first<LRS_SIZE_PREFIX>());
  const std::span<const std::uint8_t> tokens = stored.subspan(LRS_SIZE_PREFIX);
  if (declared_size == 0 || tokens.empty()) return {};

  // Reserve no more than the stream could produce, so a damaged size cannot
  // commit gigabytes; the output never grows past this reservation.
  const std::size_t limit =
      std::min(declared_size, (tokens.size() / LRS_GROUP_INPUT + 1) * LRS_GROUP_OUTPUT);
  std::vector<std::uint8_t> output;
  output.reserve(limit);

  std::size_t position = 0;
  unsigned mask = 0;
  unsigned flags = 0;
  while (true) {
    if (mask == 0) {
      flags = tokens[position++];
      mask = 0x80;
    }
    if ((flags & mask) != 0) {
      if (position + 1 >= tokens.size()) break;
      const unsigned low = tokens[position];
      const unsigned high = tokens[position + 1];
      const std::size_t distance = low + ((high >> 4) << 8);
      const std::size_t length = (high & 0x0F) + LRS_MINIMUM_MATCH;
      // Distance 0 is the end marker; a reference into an empty output has
      // nothing to copy and ends decoding as well.
      if (distance == 0 || output.empty()) break;
      position += 2;
      for (std::size_t copied = 0; copied < length && output.size() < declared_size; ++copied) {
        const std::size_t produced = output.size();
        const std::size_t source = distance <= produced ? produced - distance : 0;
        const std::uint8_t byte = output[source];
        output.push_back(byte);
      }
      if (output.size() >= declared_size) break;
    } else {
      if (position >= tokens.size()) break;
      output.push_back(tokens[position++]);
      if (output.size() >= declared_size) break;
    }
    mask >>= 1;
    if (position >= tokens.size()) break;
  }
  return output;
}

std::optional<std::filesystem::path> choose_portal_dat_path(const char* variable_value,
                                                            const std::filesystem::path& fallback) {
  if (variable_value != nullptr && text::is_valid_utf8(variable_value)) {
    std::filesystem::path candidate(variable_value);
    if (exists_following_links(candidate)) return candidate;
  }
  if (exists_following_links(fallback)) return fallback;
  return std::nullopt;
}

std::filesystem::path fallback_portal_dat_path() {
  return std::filesystem::path(BRACKENMOOR_DAT_LIBRARY_DIR) / "../../" / "dats/portal.dat";
}

std::optional<std::filesystem::path> get_portal_dat_path() {
  const std::string variable(PORTAL_DAT_VARIABLE);
  return choose_portal_dat_path(std::getenv(variable.c_str()), fallback_portal_dat_path());
}

}  // namespace brackenmoor_dat::utils
