// Python bytes made from the library's bytes: one copy, made without the GIL
// when it is large, so that other Python threads run meanwhile.
#pragma once

#include <cstdint>
#include <span>

#include <pybind11/pybind11.h>
// In every file that includes pybind11, so that each type has the same caster everywhere.
#include <pybind11/stl.h>

namespace brackenmoor_dat::python {

// A bytes object holding a copy of `data`. Call with the GIL held. Raises
// MemoryError when it cannot be allocated.
pybind11::bytes bytes_from(std::span<const std::uint8_t> data);

}  // namespace brackenmoor_dat::python
