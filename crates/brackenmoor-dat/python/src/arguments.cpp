/*
 * Turns Python objects into the plain ids and paths the C++ side works with, and paths back into
 * Python text. An integer is first taken through __index__ and then tested for range; id_from and
 * id_if_valid share both steps and differ in whether a failure raises or gives nothing. A failed
 * Python call leaves its error set, and error_already_set carries it through C++. All of it needs
 * the GIL.
 */
#include "arguments.hpp"

#include <string>
#include <utility>

namespace brackenmoor_dat::python {
namespace py = pybind11;
namespace {

constexpr long long LARGEST_ID = 0xFFFFFFFF;

// The integer `object` stands for (its __index__), or nothing when it is no
// integer (the TypeError of __index__ is cleared). Raises any other error of
// __index__.
std::optional<py::int_> integer_of(py::handle object) {
  // True passes as 1, while 1.0 is refused, since a float has no __index__.
  PyObject* integer = PyNumber_Index(object.ptr());
  if (integer == nullptr) {
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw py::error_already_set();
    PyErr_Clear();
    return std::nullopt;
  }
  return py::reinterpret_steal<py::int_>(integer);
}

// The value of `integer` when it lies in 0 to 0xFFFFFFFF.
std::optional<std::uint32_t> id_in_range(const py::int_& integer) {
  int overflow = 0;
  // An integer too large for long long, such as 2**64, sets `overflow` and raises nothing.
  // 0x100000000 still fits and is caught by the comparison with LARGEST_ID.
  const long long value = PyLong_AsLongLongAndOverflow(integer.ptr(), &overflow);
  if (overflow != 0 || value < 0 || value > LARGEST_ID) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::optional<std::uint32_t> id_if_valid(py::handle object) {
  const std::optional<py::int_> integer = integer_of(object);
  if (!integer) return std::nullopt;
  return id_in_range(*integer);
}

std::uint32_t id_from(py::handle object) {
  const std::optional<py::int_> integer = integer_of(object);
  if (!integer) {
    PyErr_Format(PyExc_TypeError, "an id must be an int, not %.200s",
                 Py_TYPE(object.ptr())->tp_name);
    throw py::error_already_set();
  }
  const std::optional<std::uint32_t> id = id_in_range(*integer);
  if (!id) {
    PyErr_Format(PyExc_OverflowError, "an id must lie in 0 to 0xFFFFFFFF, not %S", integer->ptr());
    throw py::error_already_set();
  }
  return *id;
}

std::vector<std::uint32_t> ids_from(py::handle object) {
  PyObject* iterator = PyObject_GetIter(object.ptr());
  if (iterator == nullptr) throw py::error_already_set();
  const auto owned_iterator = py::reinterpret_steal<py::object>(iterator);
  std::vector<std::uint32_t> ids;
  // The hint only saves reallocations. A generator without a length gives 0 and the vector grows
  // as needed; a negative value means that asking raised.
  if (const Py_ssize_t hint = PyObject_LengthHint(object.ptr(), 0); hint > 0) {
    ids.reserve(static_cast<std::size_t>(hint));
  } else if (hint < 0) {
    throw py::error_already_set();
  }
  while (PyObject* item = PyIter_Next(iterator)) {
    // Owned at once, so the item is released even when id_from throws.
    const auto owned_item = py::reinterpret_steal<py::object>(item);
    ids.push_back(id_from(owned_item));
  }
  // PyIter_Next returns null both at the end and on an error; only the error indicator tells them
  // apart.
  if (PyErr_Occurred() != nullptr) throw py::error_already_set();
  return ids;
}

GivenPath path_from(py::handle object) {
  PyObject* given = PyOS_FSPath(object.ptr());
  if (given == nullptr) throw py::error_already_set();
  auto owned_given = py::reinterpret_steal<py::object>(given);
  // The path's bytes: those given, or the text encoded as the file system's
  // encoding encodes it (undecodable bytes come back from their surrogates).
  py::bytes encoded = PyBytes_Check(given)
                          ? py::reinterpret_borrow<py::bytes>(given)
                          : py::reinterpret_steal<py::bytes>(PyUnicode_EncodeFSDefault(given));
  // Null when the text has a character the file system's encoding cannot express.
  if (!encoded) throw py::error_already_set();
  std::string native = encoded;
  if (native.find('\0') != std::string::npos) throw py::value_error("embedded null byte");
  return {std::move(owned_given), std::filesystem::path(std::move(native))};
}

py::str path_text(const std::filesystem::path& path) {
  const std::string& native = path.native();
  PyObject* text =
      PyUnicode_DecodeFSDefaultAndSize(native.data(), static_cast<Py_ssize_t>(native.size()));
  if (text == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(text);
}

}  // namespace brackenmoor_dat::python
