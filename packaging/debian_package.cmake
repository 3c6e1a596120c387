# cmake -D BUILD_DIRECTORY=... -D WORK_DIRECTORY=... -D INSTALL_LIBDIR=... -D DPKG_DEB=...
#       -D DPKG_SHLIBDEPS=... -P debian_package.cmake
# Builds the Debian package with cpack and checks its fields and its contents:
# the two programs, the library, its headers, its CMake package and its
# pkg-config file, and nothing else. Prints "skipped: no Debian package tools"
# and stops where dpkg-deb or dpkg-shlibdeps is missing.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/packaging_steps.cmake)

if(NOT DPKG_DEB OR NOT DPKG_SHLIBDEPS)
  message("skipped: no Debian package tools (dpkg-deb, dpkg-shlibdeps)")
  return()
endif()

set(package_directory "${WORK_DIRECTORY}/debian")
file(REMOVE_RECURSE "${package_directory}")
run_step("building the package" COMMAND cpack -G DEB
  --config "${BUILD_DIRECTORY}/CPackConfig.cmake" -B "${package_directory}")
file(GLOB packages "${package_directory}/*.deb")
list(LENGTH packages package_count)
if(NOT package_count EQUAL 1)
  message(FATAL_ERROR "expected one package in ${package_directory}, found: ${packages}")
endif()

run_step("reading the package's fields" COMMAND "${DPKG_DEB}" --field "${packages}"
  Package Depends Description OUTPUT_VARIABLE fields)
message(STATUS "${fields}")
foreach(expected "Package: shield-stance-backhand-audit\n" "Depends: [^\n]*libfmt9" "Description: [^\n]+")
  if(NOT fields MATCHES "${expected}")
    message(FATAL_ERROR "the package's fields do not match '${expected}':\n${fields}")
  endif()
endforeach()

run_step("listing the package" COMMAND "${DPKG_DEB}" --contents "${packages}" OUTPUT_VARIABLE listing)
string(REPLACE "\n" ";" lines "${listing}")
set(files "")
foreach(line IN LISTS lines)
  if(line MATCHES " (\\./[^ ]*[^/])$")
    list(APPEND files "${CMAKE_MATCH_1}")
  endif()
endforeach()

set(library_directory "./usr/${INSTALL_LIBDIR}")
set(allowed
  "^\\./usr/bin/(shield_stance_backhand_audit|brackenmoor-dat)$"
  "^\\./usr/include/brackenmoor_dat/.+\\.hpp$"
  "^${library_directory}/libbrackenmoor_dat\\.a$"
  "^${library_directory}/cmake/brackenmoor_dat/brackenmoor_dat[A-Za-z-]*\\.cmake$"
  "^${library_directory}/pkgconfig/brackenmoor_dat\\.pc$")
foreach(file IN LISTS files)
  set(known FALSE)
  foreach(pattern IN LISTS allowed)
    if(file MATCHES "${pattern}")
      set(known TRUE)
    endif()
  endforeach()
  if(NOT known)
    message(FATAL_ERROR "unexpected file in the package: ${file}\n${listing}")
  endif()
endforeach()

foreach(required
    ./usr/bin/shield_stance_backhand_audit
    ./usr/bin/brackenmoor-dat
    ./usr/include/brackenmoor_dat/brackenmoor_dat.hpp
    ./usr/include/brackenmoor_dat/file_type/combat_maneuver_table.hpp
    ./usr/include/brackenmoor_dat/export.hpp
    ./usr/include/brackenmoor_dat/version.hpp
    ${library_directory}/libbrackenmoor_dat.a
    ${library_directory}/cmake/brackenmoor_dat/brackenmoor_datConfig.cmake
    ${library_directory}/cmake/brackenmoor_dat/brackenmoor_datConfigVersion.cmake
    ${library_directory}/cmake/brackenmoor_dat/brackenmoor_datTargets.cmake
    ${library_directory}/pkgconfig/brackenmoor_dat.pc)
  if(NOT required IN_LIST files)
    message(FATAL_ERROR "missing from the package: ${required}\n${listing}")
  endif()
endforeach()
list(LENGTH files file_count)
message(STATUS "the package holds ${file_count} files as expected")
