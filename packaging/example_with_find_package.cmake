# cmake -D WORK_DIRECTORY=... -D EXAMPLE_DIRECTORY=... -D GENERATOR=... -D CXX_COMPILER=...
#       -D CXX_FLAGS=... -P example_with_find_package.cmake
# Configures and builds the example project, which calls
# find_package(brackenmoor_dat 2 REQUIRED), against the prefix that
# install_into_prefix.cmake filled, and runs it on the sample archive.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/packaging_steps.cmake)

build_example("${WORK_DIRECTORY}/find_package_build" "${WORK_DIRECTORY}/prefix" program)
check_example_summary("${program}")
