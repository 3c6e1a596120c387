# cmake -D PACKAGE_DIRECTORY=... -D WORK_DIRECTORY=... -D EXAMPLE_DIRECTORY=... -D DPKG_DEB=...
#       -D GENERATOR=... -D CXX_COMPILER=... -D CXX_FLAGS=...
#       [-D PYTHON_INSTALL_DIR=... -D PYTHON=... -D PYTHON_EXAMPLE=...] -P example_with_debian_packages.cmake
# Unpacks every package that debian_packages.cmake built into a scratch root
# with dpkg -x, builds the example against the unpacked development files
# with find_package, and runs it, and the unpacked explorer, on the sample
# archive that install_into_prefix.cmake wrote; with PYTHON_INSTALL_DIR, runs
# the Python example with the unpacked Python module too. Prints "skipped: no
# Debian package tools" and stops where dpkg-deb is missing.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/packaging_steps.cmake)

if(NOT DPKG_DEB)
  message("skipped: no Debian package tools (dpkg-deb)")
  return()
endif()
set(root "${PACKAGE_DIRECTORY}/root")
file(REMOVE_RECURSE "${root}")
file(GLOB packages "${PACKAGE_DIRECTORY}/*.deb")
foreach(package IN LISTS packages)
  run_step("unpacking ${package}" COMMAND "${DPKG_DEB}" -x "${package}" "${root}")
endforeach()

build_example("${PACKAGE_DIRECTORY}/example_build" "${root}/usr" program)
check_example_summary("${program}")

if(PYTHON_INSTALL_DIR)
  check_python_example("${root}/usr/${PYTHON_INSTALL_DIR}")
endif()

run_step("asking the unpacked explorer for its version"
  COMMAND "${root}/usr/bin/brackenmoor-dat" --version OUTPUT_VARIABLE version)
message(STATUS "the unpacked explorer: ${version}")
