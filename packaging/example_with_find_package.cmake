# cmake -D WORK_DIRECTORY=... -D EXAMPLE_DIRECTORY=... -D GENERATOR=... -D CXX_COMPILER=...
#       -D CXX_FLAGS=... -P example_with_find_package.cmake
# Configures and builds the example project, which calls
# find_package(brackenmoor_dat 1 REQUIRED), against the prefix that
# install_into_prefix.cmake filled, and runs it on the sample archive.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/packaging_steps.cmake)

set(build "${WORK_DIRECTORY}/find_package_build")
file(REMOVE_RECURSE "${build}")
run_step("configuring the example" COMMAND ${CMAKE_COMMAND}
  -S "${EXAMPLE_DIRECTORY}" -B "${build}" -G "${GENERATOR}"
  -D "CMAKE_CXX_COMPILER=${CXX_COMPILER}"
  -D "CMAKE_CXX_FLAGS=${CXX_FLAGS}"
  -D CMAKE_BUILD_TYPE=Release
  -D "CMAKE_PREFIX_PATH=${WORK_DIRECTORY}/prefix"
  -D CMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
run_step("building the example" COMMAND ${CMAKE_COMMAND} --build "${build}")
check_example_summary("${build}/archive_summary")
