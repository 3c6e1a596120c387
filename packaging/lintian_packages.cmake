# cmake -D PACKAGE_DIRECTORY=... -D LINTIAN=... -P lintian_packages.cmake
# Runs lintian on every package that debian_packages.cmake built and fails on
# any error; prints the warnings and other remarks. Prints "skipped: no
# lintian" and stops where lintian is missing.
cmake_minimum_required(VERSION 3.25)

if(NOT LINTIAN)
  message("skipped: no lintian")
  return()
endif()
file(GLOB packages "${PACKAGE_DIRECTORY}/*.deb")
if(NOT packages)
  message(FATAL_ERROR "no packages in ${PACKAGE_DIRECTORY}")
endif()
# Runs as root here: lintian then wants to be told that this is intended.
execute_process(COMMAND "${LINTIAN}" --allow-root --info ${packages}
  RESULT_VARIABLE status OUTPUT_VARIABLE report ERROR_VARIABLE errors)
message(STATUS "lintian (status ${status}):\n${report}${errors}")
if(report MATCHES "(^|\n)E: ")
  message(FATAL_ERROR "lintian finds errors in the packages")
endif()
if(NOT status MATCHES "^[01]$")
  message(FATAL_ERROR "lintian failed (${status})")
endif()
