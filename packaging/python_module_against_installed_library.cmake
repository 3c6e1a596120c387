# cmake -D WORK_DIRECTORY=... -D PYTHON_SOURCE_DIRECTORY=... -D GENERATOR=... -D CXX_COMPILER=...
#       -D CXX_FLAGS=... -D PYTHON=... -D PYTHON_EXAMPLE=... -P python_module_against_installed_library.cmake
# Builds the Python module on its own, from PYTHON_SOURCE_DIRECTORY, against
# the library that install_into_prefix.cmake installed (find_package), and
# runs the Python example with what it built.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/packaging_steps.cmake)

set(build "${WORK_DIRECTORY}/python_module_build")
file(REMOVE_RECURSE "${build}")
run_step("configuring the Python module" COMMAND ${CMAKE_COMMAND}
  -S "${PYTHON_SOURCE_DIRECTORY}" -B "${build}" -G "${GENERATOR}"
  -D "CMAKE_CXX_COMPILER=${CXX_COMPILER}"
  -D "CMAKE_CXX_FLAGS=${CXX_FLAGS}"
  -D CMAKE_BUILD_TYPE=Release
  -D "CMAKE_PREFIX_PATH=${WORK_DIRECTORY}/prefix"
  -D CMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
  -D "Python3_EXECUTABLE=${PYTHON}")
run_step("building the Python module" COMMAND ${CMAKE_COMMAND} --build "${build}")
check_python_example("${build}/python")
