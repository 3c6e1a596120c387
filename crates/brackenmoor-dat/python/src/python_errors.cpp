/*
 * Turns a DatError into a Python exception object by calling a factory function written in Python.
 * The index of the error's variant picks a name, a visitor collects the variant's fields into a
 * dict, and both go to the factory with the message and debug texts. One caller may want the
 * object itself, as FileIterator does when it yields errors, while raise_error sets it as the
 * current Python error and throws. The factory pointer is shared by all calls and is null until
 * import_error_classes has run, so that must come first.
 */
#include "python_errors.hpp"

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>
#include <type_traits>
#include <variant>

#include <brackenmoor_dat/io_error.hpp>

#include "arguments.hpp"

namespace brackenmoor_dat::python {
namespace py = pybind11;
namespace {

// brackenmoor_dat._errors._make_error(variant, message, debug, payload). Kept
// for the life of the process: released after the interpreter ended, it would
// touch freed memory.
PyObject* make_error_function = nullptr;

// The names of the variants, in the order of DatError::Variant.
constexpr std::array<std::string_view, 12> VARIANT_NAMES = {"Io",
                                                            "BinRead",
                                                            "NotFound",
                                                            "DuplicateId",
                                                            "DuplicateNamespacedId",
                                                            "InvalidMagic",
                                                            "UnsupportedVersion",
                                                            "InvalidNamespace",
                                                            "Corruption",
                                                            "DecompressionFailed",
                                                            "PathError",
                                                            "Other"};
// Checks the count only. A variant that is moved or inserted needs its name at the same index, or
// errors would be reported under another variant's name.
static_assert(VARIANT_NAMES.size() == std::variant_size_v<DatError::Variant>);

// Tests for presence, not for zero: a value of 0 becomes the int 0, and only an empty optional
// becomes None.
py::object none_or(std::optional<int> value) {
  if (!value) return py::none();
  return py::int_(*value);
}

// The attributes of an I/O failure: its kind and, when the operating system
// gave one, its error number.
void add_io_failure(py::dict& payload, const IoError& error) {
  payload["kind"] = py::str(std::string(io_error_kind_name(error.kind())));
  payload["errno"] = none_or(error.os_code());
}

// The keys differ from variant to variant, and the Python factory receives them under exactly
// these names, so renaming one here changes what it is given.
py::dict payload_of(const DatError& error) {
  py::dict payload;
  std::visit(
      [&payload](const auto& variant) {
        using Variant = std::decay_t<decltype(variant)>;
        // The choice has to be made at compile time: each branch reads members that other variants
        // lack, and only discarded branches escape that check.
        if constexpr (std::is_same_v<Variant, DatError::Io>) {
          add_io_failure(payload, variant.error);
        } else if constexpr (std::is_same_v<Variant, DatError::BinRead>) {
          add_io_failure(payload, variant.error.error());
          payload["notes"] = py::cast(variant.error.notes());
        } else if constexpr (std::is_same_v<Variant, DatError::NotFound> ||
                             std::is_same_v<Variant, DatError::DuplicateId>) {
          payload["file_id"] = variant.file_id;
        } else if constexpr (std::is_same_v<Variant, DatError::DuplicateNamespacedId>) {
          payload["namespace"] = variant.namespace_name;
          payload["file_id"] = variant.file_id;
        } else if constexpr (std::is_same_v<Variant, DatError::InvalidMagic>) {
          payload["format"] = variant.format;
        } else if constexpr (std::is_same_v<Variant, DatError::UnsupportedVersion>) {
          payload["version"] = variant.version;
        } else if constexpr (std::is_same_v<Variant, DatError::InvalidNamespace>) {
          payload["namespace"] = variant.namespace_name;
        } else if constexpr (std::is_same_v<Variant, DatError::Corruption>) {
          payload["description"] = variant.description;
        } else if constexpr (std::is_same_v<Variant, DatError::DecompressionFailed>) {
          payload["file_id"] = variant.file_id;
          // A declared size of 0 means that the sizes are not known.
          const bool sizes_known = variant.declared_size != 0;
          // Both arms are wrapped in py::object because the conditional operator needs one common
          // type. Declared 100 and produced 0 gives 100 and 0, while declared 0 gives None for
          // both.
          payload["declared_size"] =
              sizes_known ? py::object(py::int_(variant.declared_size)) : py::object(py::none());
          payload["produced_size"] =
              sizes_known ? py::object(py::int_(variant.produced_size)) : py::object(py::none());
        } else if constexpr (std::is_same_v<Variant, DatError::PathError>) {
          payload["path"] = path_text(variant.path);
          add_io_failure(payload, variant.source);
        } else {
          // Stops the build when a variant has no branch above, instead of treating it as Other.
          static_assert(std::is_same_v<Variant, DatError::Other>);
          payload["text"] = variant.text;
        }
      },
      error.value());
  return payload;
}

}  // namespace

// release() gives up ownership without dropping the reference, so no destructor touches the
// function at exit. A failed import or lookup throws and leaves the pointer as it was.
void import_error_classes() {
  make_error_function =
      py::object(py::module_::import("brackenmoor_dat._errors").attr("_make_error"))
          .release()
          .ptr();
}

// An error at index 2 is passed as "NotFound". Borrowing takes an extra reference for the call and
// drops it afterwards, leaving the kept one intact.
py::object python_error(const DatError& error) {
  const std::string_view variant = VARIANT_NAMES[error.value().index()];
  return py::reinterpret_borrow<py::object>(make_error_function)(
      py::str(variant.data(), variant.size()), error.message(), error.debug(), payload_of(error));
}

// The class is read from the instance the factory returned. PyErr_SetObject takes its own
// references, so `exception` can be released during unwinding, and error_already_set then picks up
// the error just set.
void raise_error(const DatError& error) {
  const py::object exception = python_error(error);
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.ptr())), exception.ptr());
  throw py::error_already_set();
}

}  // namespace brackenmoor_dat::python
