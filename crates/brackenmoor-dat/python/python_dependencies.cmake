# Finds what the Python module is built with: a Python interpreter with its
# headers (FindPython3) and pybind11 (its CMake package, Debian's
# pybind11-dev). Sets BRACKENMOOR_PYTHON_DEPENDENCIES_FOUND, and
# BRACKENMOOR_PYTHON_INSTALL_DIR, where cmake --install puts the package.
#
# The interpreter is the system's, /usr/bin/python3, where there is one,
# whatever python3 comes first on PATH (a version manager's, a virtual
# environment's): the distribution's pybind11, pytest and mypy belong to it.
# Configure with -DPython3_EXECUTABLE=/path/to/python3 to build for another.

if(NOT DEFINED Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
  set(Python3_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "The Python interpreter the module is built for")
endif()
find_package(Python3 3.9 COMPONENTS Interpreter Development.Module)
set(BRACKENMOOR_PYTHON_DEPENDENCIES_FOUND FALSE)
if(Python3_FOUND)
  find_package(pybind11 2.10 CONFIG QUIET)
  if(pybind11_FOUND)
    set(BRACKENMOOR_PYTHON_DEPENDENCIES_FOUND TRUE)
  endif()
endif()

# The interpreter's directory for packages with compiled code, relative to
# an installation prefix: Debian's lib/python3/dist-packages where the
# interpreter has Debian's layout (as /usr/bin/python3 does), else the
# standard lib/python3.X/site-packages.
if(Python3_FOUND AND NOT DEFINED BRACKENMOOR_PYTHON_INSTALL_DIR)
  execute_process(
    COMMAND "${Python3_EXECUTABLE}" -c [=[
import os, sysconfig
scheme = "deb_system" if "deb_system" in sysconfig.get_scheme_names() else "posix_prefix"
prefix = os.path.join(os.sep, "prefix")
print(os.path.relpath(sysconfig.get_path("platlib", scheme, {"base": prefix, "platbase": prefix}), prefix))
]=]
    OUTPUT_VARIABLE python_install_dir OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE python_install_dir_status)
  if(NOT python_install_dir_status STREQUAL "0" OR python_install_dir STREQUAL "")
    set(python_install_dir "lib/python${Python3_VERSION_MAJOR}/dist-packages")
  endif()
  set(BRACKENMOOR_PYTHON_INSTALL_DIR "${python_install_dir}" CACHE PATH
    "Where cmake --install puts the Python package brackenmoor_dat, relative to the prefix")
endif()
