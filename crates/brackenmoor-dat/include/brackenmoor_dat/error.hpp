/// \file
/// DatError: the archive library's one error type. Twelve variants, each with a
/// one-line message form and a structural debug form.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include <brackenmoor_dat/export.hpp>
#include <brackenmoor_dat/io_error.hpp>
#include <brackenmoor_dat/read_error.hpp>

namespace brackenmoor_dat {

/// A failure of an archive operation: one of twelve variants, each with a
/// one-line message form (message(), "{}" with fmt) and a structural debug
/// form (debug(), "{:?}" with fmt). Owns its payload. Which variants an
/// operation can return is named in its contract.
class BRACKENMOOR_DAT_EXPORT DatError {
 public:
  /// A read, seek or other file operation failed: "IO error: {}".
  struct Io {
    IoError error;  ///< The file operation's error.
    /// Equal when their errors are.
    friend bool operator==(const Io&, const Io&) = default;
  };
  /// Decoding a record failed: "Binary read error: {}".
  struct BinRead {
    ReadError error;  ///< The record reader's error, with the notes of the fields it passed.
    /// Equal when their errors are.
    friend bool operator==(const BinRead&, const BinRead&) = default;
  };
  /// The requested file id is not in the archive: "File ID {:08X} not found in provider".
  struct NotFound {
    std::uint32_t file_id;  ///< The id asked for.
    /// Equal when their ids are.
    friend bool operator==(const NotFound&, const NotFound&) = default;
  };
  /// The same file id was met twice: "Duplicate File ID {:08X} detected".
  /// No operation of this library returns it.
  struct DuplicateId {
    std::uint32_t file_id;  ///< The repeated id.
    /// Equal when their ids are.
    friend bool operator==(const DuplicateId&, const DuplicateId&) = default;
  };
  /// The same file id was met twice within one named namespace:
  /// "Duplicate namespaced file {}:{:08X} detected"; the debug form renders the
  /// field `namespace_name` as `namespace`. No operation of this library returns it.
  struct DuplicateNamespacedId {
    std::string namespace_name;  ///< The namespace's name.
    std::uint32_t file_id;       ///< The repeated id.
    /// Equal when both fields are.
    friend bool operator==(const DuplicateNamespacedId&, const DuplicateNamespacedId&) = default;
  };
  /// A format's magic value did not match: "Invalid magic for format: {}".
  /// No operation of this library returns it.
  struct InvalidMagic {
    std::string format;  ///< The format's name.
    /// Equal when their formats are.
    friend bool operator==(const InvalidMagic&, const InvalidMagic&) = default;
  };
  /// A format version that the library does not handle: "Unsupported version: {}".
  /// No operation of this library returns it.
  struct UnsupportedVersion {
    std::uint32_t version;  ///< The version met.
    /// Equal when their versions are.
    friend bool operator==(const UnsupportedVersion&, const UnsupportedVersion&) = default;
  };
  /// A namespace name that the library does not know: "Invalid namespace: {}".
  /// No operation of this library returns it.
  struct InvalidNamespace {
    std::string namespace_name;  ///< The name met.
    /// Equal when their names are.
    friend bool operator==(const InvalidNamespace&, const InvalidNamespace&) = default;
  };
  /// The data is inconsistent: "Corruption detected: {}" (a directory that
  /// loops or fans out beyond what the file could hold, a block chain that
  /// never ends).
  struct Corruption {
    std::string description;  ///< What is inconsistent, and where (offsets, slots).
    /// Equal when their descriptions are.
    friend bool operator==(const Corruption&, const Corruption&) = default;
  };
  /// Restoring a compressed file failed: "Failed to recover compressed file
  /// {:08X}", followed by ": its stream declares {} bytes but produced {}" when
  /// the sizes are known.
  struct DecompressionFailed {
    std::uint32_t file_id;            ///< The compressed file.
    std::uint32_t declared_size = 0;  ///< The plain size its stream declares; 0: sizes not known.
    std::uint64_t produced_size = 0;  ///< The smaller size the stream produced.
    /// Equal when every field is.
    friend bool operator==(const DecompressionFailed&, const DecompressionFailed&) = default;
  };
  /// Opening the file at `path` failed with `source`: "Failed to open file at {}: {}".
  struct PathError {
    std::filesystem::path path;  ///< The path that was passed in, as given.
    IoError source;              ///< Why it could not be opened.
    /// Equal when both fields are.
    friend bool operator==(const PathError&, const PathError&) = default;
  };
  /// Any other failure, memory exhausted among them: "Other error: {}".
  struct Other {
    std::string text;  ///< What failed.
    /// Equal when their texts are.
    friend bool operator==(const Other&, const Other&) = default;
  };

  /// The variants in declaration order.
  using Variant = std::variant<Io, BinRead, NotFound, DuplicateId, DuplicateNamespacedId,
                               InvalidMagic, UnsupportedVersion, InvalidNamespace, Corruption,
                               DecompressionFailed, PathError, Other>;

  /// Wraps one variant: DatError(DatError::NotFound{id}).
  template <typename Alternative>
    requires std::is_constructible_v<Variant, Alternative&&>
  DatError(Alternative&& alternative)  // NOLINT: implicit by design, like the variant itself
      : value_(std::forward<Alternative>(alternative)) {}

  /// An I/O error becomes Io carrying it unchanged.
  DatError(IoError error) : value_(Io{std::move(error)}) {}  // NOLINT: the standard conversion

  /// A record-reader error becomes BinRead carrying it unchanged.
  DatError(ReadError error)
      : value_(BinRead{std::move(error)}) {}  // NOLINT: the standard conversion

  /// The variant held, for std::visit.
  const Variant& value() const noexcept { return value_; }

  /// The payload when this error is the variant `Alternative`, otherwise nullptr.
  template <typename Alternative>
  const Alternative* get_if() const noexcept {
    return std::get_if<Alternative>(&value_);
  }

  /// The one-line message form, e.g. "File ID 30000000 not found in provider".
  std::string message() const;

  /// The structural debug form, e.g. "NotFound(805306368)".
  std::string debug() const;

  /// Equal when they hold the same variant with equal payloads.
  friend bool operator==(const DatError&, const DatError&) = default;

 private:
  Variant value_;
};

}  // namespace brackenmoor_dat

namespace fmt {

// "{}" writes a DatError's message form, "{:?}" its debug form.
template <>
struct formatter<brackenmoor_dat::DatError>
    : brackenmoor_dat::detail::MessageOrDebugFormatter<brackenmoor_dat::DatError> {};

}  // namespace fmt
