// DatError: the archive library's one error type. Twelve variants, each with a
// one-line message form and a structural debug form.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include <brackenmoor_dat/export.hpp>
#include <brackenmoor_dat/formatting.hpp>
#include <brackenmoor_dat/io_error.hpp>
#include <brackenmoor_dat/read_error.hpp>

namespace brackenmoor_dat {

// A failure of an archive operation. Owns its payload.
class BRACKENMOOR_DAT_EXPORT DatError {
 public:
  // A read, seek or other file operation failed.
  struct Io {
    IoError error;
    friend bool operator==(const Io&, const Io&) = default;
  };
  // Decoding a record failed; the reader's error carries the field notes.
  struct BinRead {
    ReadError error;
    friend bool operator==(const BinRead&, const BinRead&) = default;
  };
  // The requested file id is not in the archive.
  struct NotFound {
    std::uint32_t file_id;
    friend bool operator==(const NotFound&, const NotFound&) = default;
  };
  // The same file id was met twice.
  struct DuplicateId {
    std::uint32_t file_id;
    friend bool operator==(const DuplicateId&, const DuplicateId&) = default;
  };
  // The same file id was met twice within one named namespace; renders the
  // field `namespace_name` as `namespace`.
  struct DuplicateNamespacedId {
    std::string namespace_name;
    std::uint32_t file_id;
    friend bool operator==(const DuplicateNamespacedId&, const DuplicateNamespacedId&) = default;
  };
  // A format's magic value did not match; holds the format's name.
  struct InvalidMagic {
    std::string format;
    friend bool operator==(const InvalidMagic&, const InvalidMagic&) = default;
  };
  // A format version that the library does not handle.
  struct UnsupportedVersion {
    std::uint32_t version;
    friend bool operator==(const UnsupportedVersion&, const UnsupportedVersion&) = default;
  };
  // A namespace name that the library does not know.
  struct InvalidNamespace {
    std::string namespace_name;
    friend bool operator==(const InvalidNamespace&, const InvalidNamespace&) = default;
  };
  // The data is inconsistent; holds a description naming what and where.
  struct Corruption {
    std::string description;
    friend bool operator==(const Corruption&, const Corruption&) = default;
  };
  // Restoring a compressed file failed. The checked decoder also gives the
  // plain size the stream declares and the smaller size it produced; a declared
  // size of 0 means these sizes are not known (no stream falls short of 0).
  struct DecompressionFailed {
    std::uint32_t file_id;
    std::uint32_t declared_size = 0;
    std::uint64_t produced_size = 0;
    friend bool operator==(const DecompressionFailed&, const DecompressionFailed&) = default;
  };
  // Opening the file at `path` failed with `source`.
  struct PathError {
    std::filesystem::path path;
    IoError source;
    friend bool operator==(const PathError&, const PathError&) = default;
  };
  // Any other failure.
  struct Other {
    std::string text;
    friend bool operator==(const Other&, const Other&) = default;
  };

  // The variants in declaration order.
  using Variant = std::variant<Io, BinRead, NotFound, DuplicateId, DuplicateNamespacedId,
                               InvalidMagic, UnsupportedVersion, InvalidNamespace, Corruption,
                               DecompressionFailed, PathError, Other>;

  // Wraps one variant: DatError(DatError::NotFound{id}).
  template <typename Alternative>
    requires std::is_constructible_v<Variant, Alternative&&>
  DatError(Alternative&& alternative)  // NOLINT: implicit by design, like the variant itself
      : value_(std::forward<Alternative>(alternative)) {}

  // An I/O error becomes Io carrying it unchanged.
  DatError(IoError error) : value_(Io{std::move(error)}) {}  // NOLINT: the standard conversion

  // A record-reader error becomes BinRead carrying it unchanged.
  DatError(ReadError error)
      : value_(BinRead{std::move(error)}) {}  // NOLINT: the standard conversion

  const Variant& value() const noexcept { return value_; }

  // The payload when this error is the variant `Alternative`, otherwise nullptr.
  template <typename Alternative>
  const Alternative* get_if() const noexcept {
    return std::get_if<Alternative>(&value_);
  }

  // The one-line message form, e.g. "File ID 30000000 not found in provider".
  std::string message() const;

  // The structural debug form, e.g. "NotFound(805306368)".
  std::string debug() const;

  friend bool operator==(const DatError&, const DatError&) = default;

 private:
  Variant value_;
};

}  // namespace brackenmoor_dat

template <>
struct fmt::formatter<brackenmoor_dat::DatError>
    : brackenmoor_dat::MessageOrDebugFormatter<brackenmoor_dat::DatError> {};
