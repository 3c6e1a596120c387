// The extension module brackenmoor_dat._brackenmoor_dat: the archive library's
// classes and functions, which the package brackenmoor_dat exports beside the
// records and exceptions defined in Python.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <common/motion_command_names.hpp>

#include <brackenmoor_dat/file_type/combat_maneuver_table.hpp>
#include <brackenmoor_dat/utils.hpp>
#include <brackenmoor_dat/version.hpp>

#include "archive.hpp"
#include "arguments.hpp"
#include "file_iterator.hpp"
#include "gil_released.hpp"
#include "python_bytes.hpp"
#include "python_errors.hpp"
#include "records.hpp"

namespace brackenmoor_dat::python {

namespace py = pybind11;
using namespace pybind11::literals;

namespace {

// A contiguous view of a bytes-like object, released when destroyed.
class BufferView {
 public:
  // Raises TypeError for an object without the buffer protocol, BufferError
  // for one that is not contiguous.
  explicit BufferView(py::handle object) {
    // A failed request throws out of the constructor, so the destructor does not run and no buffer
    // is released that was never acquired.
    if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_SIMPLE) != 0) throw py::error_already_set();
  }
  // Needs the GIL, so a view has to outlive any GilReleased scope that reads through it.
  ~BufferView() { PyBuffer_Release(&view_); }
  // A copy would release the same Py_buffer a second time.
  BufferView(const BufferView&) = delete;
  BufferView& operator=(const BufferView&) = delete;

  // The span borrows the exporter's memory and must not be used after this view is destroyed.
  std::span<const std::uint8_t> bytes() const noexcept {
    return {static_cast<const std::uint8_t*>(view_.buf), static_cast<std::size_t>(view_.len)};
  }

 private:
  Py_buffer view_{};
};

// Works in three steps: pins the argument's buffer, decompresses with the GIL released, then
// builds the result with the GIL held again.
py::bytes decompress_lrs(const py::buffer& stored) {
  const BufferView view(stored);
  // The lambda bounds the release: its result is complete before `released` takes the GIL back,
  // and an exception passes through that destructor too. Without this scope, bytes_from would make
  // a Python object without the GIL. The view is declared outside, so the input stays exported
  // throughout.
  const std::vector<std::uint8_t> plain = [&view] {
    const GilReleased released;
    return utils::decompress_lrs(view.bytes());
  }();
  return bytes_from(plain);
}

// pybind11 turns an empty optional into None and a name into a str, which needs the casters of
// pybind11/stl.h.
std::optional<std::string_view> motion_command_name(Id id) {
  return common::motion_command_names::motion_command_name(id.value);
}

py::object portal_dat_path() {
  const std::optional<std::filesystem::path> path = utils::get_portal_dat_path();
  if (!path) return py::none();
  return path_text(*path);
}

constexpr const char* MODULE_DOC =
    R"(The compiled part of brackenmoor_dat; import brackenmoor_dat instead.)";

constexpr const char* DECOMPRESS_LRS_DOC =
    R"(The plain bytes of an LRS-compressed file, from its stored bytes.

`stored` is any bytes-like object: a 4-byte little-endian declared size, then
the token stream. As the library's decoder, this never fails on damaged data: a
damaged or truncated stream gives fewer bytes than it declares (compare with
the first four bytes to tell), and fewer than four bytes come back unchanged.
Raises MemoryError when the declared output cannot be allocated.)";

constexpr const char* MOTION_COMMAND_NAME_DOC =
    R"(The name of the motion command `motion_id` ('BackhandHigh' for 0x1000005E), or None
when the vocabulary of 409 motion commands has no such id.)";

constexpr const char* PORTAL_DAT_PATH_DOC =
    R"(Where the portal archive is: the value of the environment variable
BRACKENMOOR_PORTAL_DAT when it names something that exists, else the fallback
location fixed when the library was built when something exists there, else None.)";

}  // namespace

// The two imports come first because python_error and the record functions call through pointers
// that stay null until then. An exception from either import leaves this function before anything
// is bound, and the import of the module fails with it.
void define_module(py::module_& module) {
  module.doc() = MODULE_DOC;
  import_error_classes();
  import_record_classes();
  bind_archive(module);
  bind_file_iterator(module);
  module.def("decompress_lrs", &decompress_lrs, "stored"_a, DECOMPRESS_LRS_DOC);
  module.def("motion_command_name", &motion_command_name, "motion_id"_a, MOTION_COMMAND_NAME_DOC);
  module.def("portal_dat_path", &portal_dat_path, PORTAL_DAT_PATH_DOC);
  module.attr("COMBAT_MANEUVER_TABLE_ID") = file_type::COMBAT_MANEUVER_TABLE_ID;
  module.attr("__version__") = BRACKENMOOR_DAT_VERSION_STRING;
}

}  // namespace brackenmoor_dat::python

// The name given here becomes part of the init function's symbol, PyInit__brackenmoor_dat, which
// Python looks up from the extension's file name; the two must agree.
PYBIND11_MODULE(_brackenmoor_dat, module) { brackenmoor_dat::python::define_module(module); }
