// Member functions bound as Python methods with a check that the object went
// through its __init__. One that Python's __new__ made alone
// (Archive.__new__(Archive)) holds no C++ object, and pybind11 would hand a
// member function uninitialized memory for it; here such a call raises
// TypeError.
#pragma once

#include <utility>

#include <pybind11/pybind11.h>
// In every file that includes pybind11, so that each type has the same caster everywhere.
#include <pybind11/stl.h>

namespace brackenmoor_dat::python {

// The object a method is called on, known to be initialized.
template <typename Class>
struct Initialized {
  Class* object = nullptr;
};

// `method` as a function of the object it is called on, which raises
// TypeError for an object whose __init__ never ran.
template <typename Class, typename Result, typename... Arguments>
auto checked(Result (Class::*method)(Arguments...)) {
  return [method](Initialized<Class> self, Arguments... arguments) -> Result {
    return (self.object->*method)(std::forward<Arguments>(arguments)...);
  };
}

template <typename Class, typename Result, typename... Arguments>
auto checked(Result (Class::*method)(Arguments...) const) {
  return [method](Initialized<Class> self, Arguments... arguments) -> Result {
    return (self.object->*method)(std::forward<Arguments>(arguments)...);
  };
}

template <typename Class, typename Result, typename... Arguments>
auto checked(Result (Class::*method)(Arguments...) const noexcept) {
  return [method](Initialized<Class> self, Arguments... arguments) -> Result {
    return (self.object->*method)(std::forward<Arguments>(arguments)...);
  };
}

}  // namespace brackenmoor_dat::python

namespace pybind11::detail {

// Loads an instance of the bound class `Class`, shown under its own name in
// signatures, only once its holder was made (by __init__); pybind11's own
// caster would make room for a value that no constructor filled. Uses
// pybind11's instance layout (detail::instance, value_and_holder).
template <typename Class>
struct type_caster<brackenmoor_dat::python::Initialized<Class>> {
  PYBIND11_TYPE_CASTER(brackenmoor_dat::python::Initialized<Class>, const_name<Class>());

  bool load(handle source, bool /*convert*/) {
    const type_info* info = get_type_info(typeid(Class));
    if (info == nullptr || !isinstance(source, handle(reinterpret_cast<PyObject*>(info->type)))) {
      return false;
    }
    const value_and_holder held =
        reinterpret_cast<instance*>(source.ptr())->get_value_and_holder(info);
    if (!held || !held.holder_constructed()) {
      throw type_error("this object was made without its __init__");
    }
    value.object = held.template value_ptr<Class>();
    return true;
  }

  static handle cast(brackenmoor_dat::python::Initialized<Class>, return_value_policy,
                     handle) = delete;
};

}  // namespace pybind11::detail
