# cmake -D BUILD_DIRECTORY=... -D PACKAGE_DIRECTORY=... -D INSTALL_LIBDIR=... -D DPKG_DEB=...
#       -D DPKG_SHLIBDEPS=... [-D EXPLORER_MOUNTS=TRUE] -P debian_packages.cmake
# Builds the Debian packages with cpack into PACKAGE_DIRECTORY and checks each
# one's fields and files: the programs, their manual pages and completion
# scripts in brackenmoor-dat (depending on fuse3 when EXPLORER_MOUNTS, the
# explorer having its mount), the shared library
# in libbrackenmoor-dat2, the development files in libbrackenmoor-dat-dev
# (depending on that very version of the library and on libfmt-dev), the
# Python module in python3-brackenmoor-dat when PYTHON_INSTALL_DIR names its
# directory under /usr (depending on the Python it was built for), and in
# each its copyright file and changelog.Debian.gz. Prints "skipped: no Debian
# package tools" and stops where dpkg-deb or dpkg-shlibdeps is missing.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/packaging_steps.cmake)

if(NOT DPKG_DEB OR NOT DPKG_SHLIBDEPS)
  message("skipped: no Debian package tools (dpkg-deb, dpkg-shlibdeps)")
  return()
endif()

file(REMOVE_RECURSE "${PACKAGE_DIRECTORY}")
run_step("building the packages" COMMAND cpack -G DEB
  --config "${BUILD_DIRECTORY}/CPackConfig.cmake" -B "${PACKAGE_DIRECTORY}")

set(library_directory "usr/${INSTALL_LIBDIR}")
set(expected_packages brackenmoor-dat libbrackenmoor-dat2 libbrackenmoor-dat-dev)
# Files each package must hold, and patterns that all of its files must match.
set(required_brackenmoor-dat usr/bin/brackenmoor-dat usr/bin/shield_stance_backhand_audit
  usr/share/man/man1/brackenmoor-dat.1.gz usr/share/man/man1/shield_stance_backhand_audit.1.gz
  usr/share/bash-completion/completions/brackenmoor-dat
  usr/share/bash-completion/completions/shield_stance_backhand_audit)
set(allowed_brackenmoor-dat "^usr/bin/" "^usr/share/man/" "^usr/share/bash-completion/")
set(required_libbrackenmoor-dat2 ${library_directory}/libbrackenmoor_dat.so.2)
set(allowed_libbrackenmoor-dat2 "^${library_directory}/libbrackenmoor_dat\\.so\\.2(\\.[0-9]+\\.[0-9]+)?$")
set(required_libbrackenmoor-dat-dev
  usr/include/brackenmoor_dat/brackenmoor_dat.hpp
  usr/include/brackenmoor_dat/dat_database.hpp
  usr/include/brackenmoor_dat/version.hpp
  ${library_directory}/libbrackenmoor_dat.a
  ${library_directory}/libbrackenmoor_dat.so
  ${library_directory}/cmake/brackenmoor_dat/brackenmoor_datConfig.cmake
  ${library_directory}/cmake/brackenmoor_dat/brackenmoor_datConfigVersion.cmake
  ${library_directory}/pkgconfig/brackenmoor_dat.pc
  usr/share/doc/brackenmoor_dat/html/index.html)
set(allowed_libbrackenmoor-dat-dev
  "^usr/include/brackenmoor_dat/[a-z_/]+\\.hpp$"
  "^${library_directory}/libbrackenmoor_dat\\.(a|so)$"
  "^${library_directory}/cmake/brackenmoor_dat/brackenmoor_dat[A-Za-z-]*\\.cmake$"
  "^${library_directory}/pkgconfig/brackenmoor_dat\\.pc$"
  "^usr/share/doc/brackenmoor_dat/html/")
if(PYTHON_INSTALL_DIR)
  list(APPEND expected_packages python3-brackenmoor-dat)
  set(python_package_directory "usr/${PYTHON_INSTALL_DIR}/brackenmoor_dat")
  set(required_python3-brackenmoor-dat
    ${python_package_directory}/__init__.py
    ${python_package_directory}/__init__.pyi
    ${python_package_directory}/py.typed)
  string(REPLACE "." "\\." python_package_pattern "${python_package_directory}")
  set(allowed_python3-brackenmoor-dat
    "^${python_package_pattern}/(_?[a-z_]+\\.pyi?|py\\.typed|_brackenmoor_dat\\.cpython-[0-9]+-[a-z0-9_-]+\\.so)$")
endif()

foreach(package IN LISTS expected_packages)
  file(GLOB deb "${PACKAGE_DIRECTORY}/${package}_*.deb")
  if(NOT deb)
    file(GLOB built "${PACKAGE_DIRECTORY}/*.deb")
    message(FATAL_ERROR "no package ${package} among: ${built}")
  endif()

  run_step("reading the fields of ${package}" COMMAND "${DPKG_DEB}" --field "${deb}"
    Package Version Maintainer Section Depends Description OUTPUT_VARIABLE fields)
  message(STATUS "${fields}")
  foreach(expected "Package: ${package}\n" "Version: [0-9]+\\.[0-9]+\\.[0-9]+-[0-9]+\n"
                   "Maintainer: [^\n]+ <[^@>\n]+@[^>\n]+>\n" "Description: [^\n]+\n [^\n]+")
    if(NOT fields MATCHES "${expected}")
      message(FATAL_ERROR "the fields of ${package} do not match '${expected}':\n${fields}")
    endif()
  endforeach()
  if(package STREQUAL "brackenmoor-dat" AND EXPLORER_MOUNTS)
    if(NOT fields MATCHES "Depends: ([^\n]*, )?fuse3(,|\n)")
      message(FATAL_ERROR "brackenmoor-dat, which mounts archives, does not depend on fuse3:\n${fields}")
    endif()
  endif()
  if(package STREQUAL "python3-brackenmoor-dat" AND NOT fields MATCHES "Depends: [^\n]*python3 \\(>= 3\\.[0-9]+~\\), python3 \\(<< 3\\.[0-9]+\\)")
    message(FATAL_ERROR "python3-brackenmoor-dat does not depend on its Python version:\n${fields}")
  endif()
  if(package STREQUAL "libbrackenmoor-dat-dev")
    string(REGEX MATCH "Version: ([^\n]+)" version_line "${fields}")
    set(version "${CMAKE_MATCH_1}")
    foreach(dependency "libbrackenmoor-dat2 (= ${version})" "libfmt-dev")
      string(FIND "${fields}" "${dependency}" position)
      if(position EQUAL -1)
        message(FATAL_ERROR "libbrackenmoor-dat-dev does not depend on ${dependency}:\n${fields}")
      endif()
    endforeach()
  endif()

  # The shared library's package renews the loader's cache through libc's
  # ldconfig trigger, not with maintainer scripts of its own.
  if(package STREQUAL "libbrackenmoor-dat2")
    set(control "${PACKAGE_DIRECTORY}/${package}.control")
    file(REMOVE_RECURSE "${control}")
    run_step("unpacking the control files of ${package}" COMMAND "${DPKG_DEB}" --control "${deb}" "${control}")
    file(READ "${control}/triggers" triggers)
    if(NOT triggers MATCHES "(^|\n)activate-noawait ldconfig\n")
      message(FATAL_ERROR "${package} does not activate the ldconfig trigger:\n${triggers}")
    endif()
    foreach(script postinst postrm)
      if(EXISTS "${control}/${script}")
        file(READ "${control}/${script}" text)
        message(FATAL_ERROR "${package} has a ${script} of its own:\n${text}")
      endif()
    endforeach()
    file(REMOVE_RECURSE "${control}")
  endif()

  run_step("listing ${package}" COMMAND "${DPKG_DEB}" --contents "${deb}" OUTPUT_VARIABLE listing)
  string(REPLACE "\n" ";" lines "${listing}")
  set(files "")
  foreach(line IN LISTS lines)
    if(line MATCHES " \\./([^ ]*[^/])( -> .*)?$")
      list(APPEND files "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(own_documents usr/share/doc/${package}/copyright usr/share/doc/${package}/changelog.Debian.gz)
  foreach(required IN LISTS required_${package} own_documents)
    if(NOT required IN_LIST files)
      message(FATAL_ERROR "missing from ${package}: ${required}\n${listing}")
    endif()
  endforeach()
  foreach(file IN LISTS files)
    set(known FALSE)
    foreach(pattern IN LISTS allowed_${package} own_documents)
      if(file MATCHES "${pattern}")
        set(known TRUE)
      endif()
    endforeach()
    if(NOT known)
      message(FATAL_ERROR "unexpected file in ${package}: ${file}\n${listing}")
    endif()
  endforeach()
  list(LENGTH files file_count)
  message(STATUS "${package} holds ${file_count} files as expected")
endforeach()
