/*
 * Raises a Stop that carries a message and a source position, and builds the message for two
 * values that differ.
 */
#include <check_runner/expect.hpp>

namespace check_runner {

Stop::Stop(std::string message, std::source_location location)
    : message_(std::move(message)), location_(location) {}

void stop_at(std::string message, std::source_location location) {
  throw Stop(std::move(message), location);
}

std::string describe_inequality(std::optional<std::string_view> message,
                                std::string_view left_debug, std::string_view right_debug) {
  std::string description = "assertion `left == right` failed";
  // Presence is tested, not emptiness, so an empty message still adds the colon and space.
  if (message.has_value()) {
    description += ": ";
    description += *message;
  }
  description += "\n  left: ";
  description += left_debug;
  description += "\n right: ";
  description += right_debug;
  return description;
}

}  // namespace check_runner
