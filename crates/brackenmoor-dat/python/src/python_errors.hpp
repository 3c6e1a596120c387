// The library's errors as Python exceptions: each DatError becomes an instance
// of the class of its variant in brackenmoor_dat._errors (a subclass of
// brackenmoor_dat.DatError), whose text is the error's message form and whose
// attributes are its payload.
#pragma once

#include <pybind11/pybind11.h>
// In every file that includes pybind11, so that each type has the same caster everywhere.
#include <pybind11/stl.h>

#include <brackenmoor_dat/error.hpp>

namespace brackenmoor_dat::python {

// Imports brackenmoor_dat._errors; called once, when the module is imported.
void import_error_classes();

// The exception `error` becomes, not raised. Call with the GIL held.
pybind11::object python_error(const DatError& error);

// Raises the exception `error` becomes: throws pybind11::error_already_set
// with it set. Call with the GIL held.
[[noreturn]] void raise_error(const DatError& error);

}  // namespace brackenmoor_dat::python
