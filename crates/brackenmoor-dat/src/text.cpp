/*
 * Decodes lossily first, so invalid bytes reach the quoting as U+FFFD.
 */
#include "text.hpp"

namespace brackenmoor_dat::text {

std::string quoted(std::string_view bytes) {
  return text_escaping::debug_quoted(utf8_lossy(bytes), '"');
}

}  // namespace brackenmoor_dat::text
