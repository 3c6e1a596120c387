#include "block_chain.hpp"

#include <cstring>

namespace brackenmoor_dat {

DatError allocation_failure(std::string_view what) {
  return DatError::Other{fmt::format("could not allocate memory for {}", what)};
}

void append_repeating(std::vector<std::uint8_t>& buffer, std::uint64_t period,
                      std::uint64_t length) {
  // Each copy doubles the repeated run: from the period's start, as many
  // whole periods as are already in place.
  const std::size_t start = buffer.size() - static_cast<std::size_t>(period);
  std::size_t end = buffer.size();
  buffer.resize(end + static_cast<std::size_t>(length));
  while (end < buffer.size()) {
    const std::size_t copy = std::min(end - start, buffer.size() - end);
    std::memcpy(buffer.data() + end, buffer.data() + start, copy);
    end += copy;
  }
}

}  // namespace brackenmoor_dat
