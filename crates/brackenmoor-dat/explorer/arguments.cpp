/*
 * Answers what options were given by scanning the recorded list in order and matching definitions
 * by address, so an equal copy of a definition finds nothing. An absent option yields false, an
 * empty optional or an empty vector.
 */
#include "arguments.hpp"

#include <algorithm>

namespace brackenmoor_dat::explorer {

bool Arguments::has(const OptionDefinition& option) const noexcept {
  return std::ranges::any_of(options_, [&](const auto& given) { return given.first == &option; });
}

std::optional<OptionValue> Arguments::value(const OptionDefinition& option) const {
  std::optional<OptionValue> last;
  for (const auto& [definition, value] : options_) {
    if (definition == &option) last = value;
  }
  return last;
}

std::vector<OptionValue> Arguments::values(const OptionDefinition& option) const {
  std::vector<OptionValue> given;
  for (const auto& [definition, value] : options_) {
    if (definition == &option) given.push_back(value);
  }
  return given;
}

}  // namespace brackenmoor_dat::explorer
