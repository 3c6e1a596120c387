#include "block_chain.hpp"

#include <cstring>

namespace brackenmoor_dat {

DatError allocation_failure(std::string_view what) {
  return DatError::Other{fmt::format("could not allocate memory for {}", what)};
}

void repeat_period(std::span<std::uint8_t> bytes, std::size_t position, std::size_t period,
                   std::size_t length) {
  // Each copy doubles the repeated run: from the period's start, as many
  // whole periods as are already in place.
  for (std::size_t copied = 0; copied < length;) {
    const std::size_t copy = std::min(length - copied, period + copied);
    std::memcpy(bytes.data() + position + copied, bytes.data() + position - period, copy);
    copied += copy;
  }
}

void append_repeating(std::vector<std::uint8_t>& buffer, std::uint64_t period,
                      std::uint64_t length) {
  const std::size_t position = buffer.size();
  buffer.resize(position + static_cast<std::size_t>(length));
  repeat_period(buffer, position, static_cast<std::size_t>(period),
                static_cast<std::size_t>(length));
}

}  // namespace brackenmoor_dat
