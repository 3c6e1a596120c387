// GilReleased: the GIL released for the life of a scope, as with
// pybind11::gil_scoped_release, but taken back in a destructor that may throw.
// A daemon thread that takes the GIL back once the interpreter is finalizing
// is ended by the interpreter (pthread_exit), and the unwinding that ends it
// must pass through the destructor; from pybind11's, which is noexcept, it
// would end the whole process with std::terminate.
#pragma once

#include <pybind11/pybind11.h>
// In every file that includes pybind11, so that each type has the same caster everywhere.
#include <pybind11/stl.h>

namespace brackenmoor_dat::python {

class GilReleased {
 public:
  // Releases the GIL, which the calling thread holds.
  GilReleased() noexcept : state_(PyEval_SaveThread()) {}
  // Takes the GIL back; may end the thread (see above).
  ~GilReleased() noexcept(false) { PyEval_RestoreThread(state_); }

  GilReleased(const GilReleased&) = delete;
  GilReleased& operator=(const GilReleased&) = delete;

 private:
  PyThreadState* state_;
};

}  // namespace brackenmoor_dat::python
