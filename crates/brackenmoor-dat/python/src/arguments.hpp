// The arguments the module takes from Python: ids (a file id or a motion
// command id, an int from 0 to 0xFFFFFFFF), lists of file ids from any
// iterable, and paths (str, bytes or os.PathLike), each with the pybind11 type
// caster that converts it, so that a wrong argument raises a clear TypeError,
// OverflowError or ValueError before anything is read; and paths given back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include <pybind11/pybind11.h>
// In every file that includes pybind11, so that each type has the same caster everywhere.
#include <pybind11/stl.h>

namespace brackenmoor_dat::python {

// An id given from Python: anything with __index__ (an int, a bool, a numpy
// integer) from 0 to 0xFFFFFFFF.
struct Id {
  std::uint32_t value = 0;
};

// File ids given from Python as any iterable of ids, in its order.
struct IdList {
  std::vector<std::uint32_t> values;
};

// A path given from Python: what os.fspath makes of it (str or bytes) and the
// path it names in the file system's encoding.
struct GivenPath {
  pybind11::object given;
  std::filesystem::path native;
};

// The id `object` stands for, or nothing when it is no integer or an integer
// outside 0 to 0xFFFFFFFF. Raises (pybind11::error_already_set) only when its
// __index__ fails otherwise than with TypeError.
std::optional<std::uint32_t> id_if_valid(pybind11::handle object);

// The id `object` stands for. Raises TypeError when it is no integer and
// OverflowError when it lies outside 0 to 0xFFFFFFFF.
std::uint32_t id_from(pybind11::handle object);

// The ids of the iterable `object`, in its order. Raises TypeError when it is
// not iterable, and what id_from raises for an element.
std::vector<std::uint32_t> ids_from(pybind11::handle object);

// The path `object` names. Raises TypeError when os.fspath refuses it and
// ValueError when it holds a null byte (which would cut the path short).
GivenPath path_from(pybind11::handle object);

// `path` as Python shows paths: decoded from the file system's encoding, with
// undecodable bytes as surrogates, as os.fsdecode does.
pybind11::str path_text(const std::filesystem::path& path);

}  // namespace brackenmoor_dat::python

namespace pybind11::detail {

// Loads an id through id_from: its errors are raised as they are, not as a
// mismatch of overloads. The module has no overloads that they would hide.
template <>
struct type_caster<brackenmoor_dat::python::Id> {
  PYBIND11_TYPE_CASTER(brackenmoor_dat::python::Id, const_name("int"));

  bool load(handle source, bool /*convert*/) {
    value.value = brackenmoor_dat::python::id_from(source);
    return true;
  }

  static handle cast(brackenmoor_dat::python::Id id, return_value_policy, handle) {
    return PyLong_FromUnsignedLong(id.value);
  }
};

// Loads file ids from any iterable through ids_from.
template <>
struct type_caster<brackenmoor_dat::python::IdList> {
  PYBIND11_TYPE_CASTER(brackenmoor_dat::python::IdList, const_name("Iterable[int]"));

  bool load(handle source, bool /*convert*/) {
    value.values = brackenmoor_dat::python::ids_from(source);
    return true;
  }

  static handle cast(const brackenmoor_dat::python::IdList&, return_value_policy, handle) = delete;
};

// Loads a path through path_from.
template <>
struct type_caster<brackenmoor_dat::python::GivenPath> {
  PYBIND11_TYPE_CASTER(brackenmoor_dat::python::GivenPath,
                       const_name("Union[str, bytes, os.PathLike]"));

  bool load(handle source, bool /*convert*/) {
    value = brackenmoor_dat::python::path_from(source);
    return true;
  }

  static handle cast(const brackenmoor_dat::python::GivenPath&, return_value_policy,
                     handle) = delete;
};

}  // namespace pybind11::detail
