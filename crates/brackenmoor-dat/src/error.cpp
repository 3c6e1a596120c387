/*
 * Renders a DatError as text in two forms: message() gives a sentence for people, debug() the
 * variant's name with its fields. Both visit value_ with a set of lambdas, one for each
 * alternative, so adding an alternative means adding a handler to both. A nested error is rendered
 * by its own method of the same form, so the two styles do not mix within one text.
 */
#include <brackenmoor_dat/error.hpp>

#include <fmt/format.h>

#include "text.hpp"

namespace brackenmoor_dat {
namespace {

// Joins several lambdas into one callable. It inherits from each, and the using declaration puts
// their call operators into one overload set, from which std::visit picks by the alternative's
// type. The handler types are deduced from the braced list.
template <typename... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};

// A path's bytes read as UTF-8, invalid sequences shown as U+FFFD.
std::string readable_path(const std::filesystem::path& path) {
  return text::utf8_lossy(path.native());
}

}  // namespace

std::string DatError::message() const {
  // std::visit needs one result type from all handlers, so each returns a std::string.
  return std::visit(
      Overloaded{
          [](const Io& e) { return fmt::format("IO error: {}", e.error.message()); },
          [](const BinRead& e) { return fmt::format("Binary read error: {}", e.error.message()); },
          [](const NotFound& e) {
            // Ids are padded to eight upper-case hexadecimal digits: 0xABCDEF reads 00ABCDEF.
            return fmt::format("File ID {:08X} not found in provider", e.file_id);
          },
          [](const DuplicateId& e) {
            return fmt::format("Duplicate File ID {:08X} detected", e.file_id);
          },
          [](const DuplicateNamespacedId& e) {
            return fmt::format("Duplicate namespaced file {}:{:08X} detected", e.namespace_name,
                               e.file_id);
          },
          [](const InvalidMagic& e) {
            return fmt::format("Invalid magic for format: {}", e.format);
          },
          [](const UnsupportedVersion& e) {
            return fmt::format("Unsupported version: {}", e.version);
          },
          [](const InvalidNamespace& e) {
            return fmt::format("Invalid namespace: {}", e.namespace_name);
          },
          [](const Corruption& e) { return fmt::format("Corruption detected: {}", e.description); },
          [](const DecompressionFailed& e) {
            // A declared size of 0 means that no sizes are reported, so the sentence names the
            // file alone and ignores produced_size.
            if (e.declared_size == 0) {
              return fmt::format("Failed to recover compressed file {:08X}", e.file_id);
            }
            return fmt::format(
                "Failed to recover compressed file {:08X}: its stream declares {} bytes but "
                "produced {}",
                e.file_id, e.declared_size, e.produced_size);
          },
          [](const PathError& e) {
            // A path may hold bytes that are not UTF-8, so it is made readable before it joins the
            // message.
            return fmt::format("Failed to open file at {}: {}", readable_path(e.path),
                               e.source.message());
          },
          [](const Other& e) { return fmt::format("Other error: {}", e.text); },
      },
      value_);
}

// Ids are decimal here, unlike in message(): 0x30000000 becomes 805306368.
std::string DatError::debug() const {
  return std::visit(
      Overloaded{
          [](const Io& e) { return fmt::format("Io({})", e.error.debug()); },
          [](const BinRead& e) { return fmt::format("BinRead({})", e.error.debug()); },
          [](const NotFound& e) { return fmt::format("NotFound({})", e.file_id); },
          [](const DuplicateId& e) { return fmt::format("DuplicateId({})", e.file_id); },
          [](const DuplicateNamespacedId& e) {
            // Doubled braces are fmt's escape for a literal brace. Quoting the name keeps quotes
            // and control characters in it from blurring the field's end.
            return fmt::format("DuplicateNamespacedId {{ namespace: {}, file_id: {} }}",
                               text::quoted(e.namespace_name), e.file_id);
          },
          [](const InvalidMagic& e) {
            return fmt::format("InvalidMagic({})", text::quoted(e.format));
          },
          [](const UnsupportedVersion& e) {
            return fmt::format("UnsupportedVersion({})", e.version);
          },
          [](const InvalidNamespace& e) {
            return fmt::format("InvalidNamespace({})", text::quoted(e.namespace_name));
          },
          [](const Corruption& e) {
            return fmt::format("Corruption({})", text::quoted(e.description));
          },
          [](const DecompressionFailed& e) {
            // The same rule as in message(): with a declared size of 0, id 0xFF gives
            // DecompressionFailed(255), without field names.
            if (e.declared_size == 0) return fmt::format("DecompressionFailed({})", e.file_id);
            return fmt::format(
                "DecompressionFailed {{ file_id: {}, declared_size: {}, produced_size: {} }}",
                e.file_id, e.declared_size, e.produced_size);
          },
          [](const PathError& e) {
            // The raw bytes go to text::quoted without readable_path; invalid UTF-8 still shows as
            // U+FFFD in this form.
            return fmt::format("PathError {{ path: {}, source: {} }}",
                               text::quoted(e.path.native()), e.source.debug());
          },
          [](const Other& e) { return fmt::format("Other({})", text::quoted(e.text)); },
      },
      value_);
}

}  // namespace brackenmoor_dat
