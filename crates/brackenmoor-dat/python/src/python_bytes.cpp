#include "python_bytes.hpp"

#include <cstddef>
#include <cstring>

#include "gil_released.hpp"

namespace brackenmoor_dat::python {
namespace py = pybind11;
namespace {

// Copies of this many bytes or more are made with the GIL released; below,
// releasing and taking it back would cost more than the copy.
constexpr std::size_t COPY_WITHOUT_GIL_FROM = std::size_t{1} << 20;

}  // namespace

py::bytes bytes_from(std::span<const std::uint8_t> data) {
  // Allocated empty, then filled: no other thread can see the object yet.
  PyObject* bytes = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(data.size()));
  if (bytes == nullptr) throw py::error_already_set();
  char* into = PyBytes_AS_STRING(bytes);
  if (data.size() >= COPY_WITHOUT_GIL_FROM) {
    const GilReleased released;
    std::memcpy(into, data.data(), data.size());
  } else if (!data.empty()) {
    std::memcpy(into, data.data(), data.size());
  }
  return py::reinterpret_steal<py::bytes>(bytes);
}

}  // namespace brackenmoor_dat::python
