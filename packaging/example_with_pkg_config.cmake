# cmake -D WORK_DIRECTORY=... -D EXAMPLE_DIRECTORY=... -D INSTALL_LIBDIR=... -D PKG_CONFIG=...
#       -D CXX_COMPILER=... -D CXX_FLAGS=... -P example_with_pkg_config.cmake
# Compiles the example's source with the flags that
# `pkg-config --cflags --libs brackenmoor_dat` gives for the prefix that
# install_into_prefix.cmake filled, and runs it on the sample archive.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/packaging_steps.cmake)

if(NOT PKG_CONFIG)
  message(FATAL_ERROR "pkg-config is missing (scripts/ensure-dependencies installs it)")
endif()
set(ENV{PKG_CONFIG_PATH} "${WORK_DIRECTORY}/prefix/${INSTALL_LIBDIR}/pkgconfig")
run_step("asking pkg-config" COMMAND "${PKG_CONFIG}" --cflags --libs brackenmoor_dat OUTPUT_VARIABLE flags)
message(STATUS "pkg-config --cflags --libs brackenmoor_dat: ${flags}")
separate_arguments(flags UNIX_COMMAND "${flags}")
separate_arguments(consumer_flags UNIX_COMMAND "${CXX_FLAGS}")

set(program "${WORK_DIRECTORY}/pkg_config_archive_summary")
run_step("compiling the example" COMMAND "${CXX_COMPILER}" ${consumer_flags}
  "${EXAMPLE_DIRECTORY}/archive_summary.cpp" -o "${program}" ${flags})
# The flags link the shared library, which the loader finds in the prefix
# only when told to (an installation under /usr needs no such help).
set(ENV{LD_LIBRARY_PATH} "${WORK_DIRECTORY}/prefix/${INSTALL_LIBDIR}")
check_example_summary("${program}")
