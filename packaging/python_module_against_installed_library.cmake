# cmake -D WORK_DIRECTORY=... -D PYTHON_SOURCE_DIRECTORY=... -D GENERATOR=... -D CXX_COMPILER=...
#       -D CXX_FLAGS=... -D PYTHON=... -D PYTHON_EXAMPLE=... -P python_module_against_installed_library.cmake
# Builds the Python module on its own, from PYTHON_SOURCE_DIRECTORY, against
# the library that install_into_prefix.cmake installed (find_package), and
# runs the Python example with what it built.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/packaging_steps.cmake)

set(build "${WORK_DIRECTORY}/python_module_build")
build_against_installation("the Python module" "${PYTHON_SOURCE_DIRECTORY}" "${build}"
  "${WORK_DIRECTORY}/prefix" -D "Python3_EXECUTABLE=${PYTHON}")
check_python_example("${build}/python")
