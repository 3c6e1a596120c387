# cmake -D BUILD_DIRECTORY=... -D WORK_DIRECTORY=... -D SAMPLE_GENERATOR=... -P install_into_prefix.cmake
# Installs the built project into WORK_DIRECTORY/prefix, checks that its
# headers include only each other (and fmt), writes a sample archive
# to WORK_DIRECTORY/portal.dat, and the example's expected summary of it to
# WORK_DIRECTORY/expected_summary.txt: the file count the generator reports and
# the row count the installed explorer shows.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/packaging_steps.cmake)

file(REMOVE_RECURSE "${WORK_DIRECTORY}")
file(MAKE_DIRECTORY "${WORK_DIRECTORY}")
run_step("installing" COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIRECTORY}" --prefix "${WORK_DIRECTORY}/prefix")
run_step("checking that the installed headers include only installed headers"
  COMMAND ${CMAKE_COMMAND} "-D INCLUDE_ROOTS=${WORK_DIRECTORY}/prefix/include"
    -P "${CMAKE_CURRENT_LIST_DIR}/../cmake/check_public_includes.cmake")

set(archive "${WORK_DIRECTORY}/portal.dat")
run_step("generating the sample" COMMAND "${SAMPLE_GENERATOR}" "${archive}" OUTPUT_VARIABLE generated)
if(NOT generated MATCHES " ([0-9]+) files,")
  message(FATAL_ERROR "no file count in the generator's report: ${generated}")
endif()
set(file_count "${CMAKE_MATCH_1}")

run_step("listing the table with the installed explorer"
  COMMAND "${WORK_DIRECTORY}/prefix/bin/brackenmoor-dat" cmt "${archive}" OUTPUT_VARIABLE listing)
if(NOT listing MATCHES "^combat maneuver table 0x30000000: ([0-9]+) rows\n")
  message(FATAL_ERROR "no row count in the explorer's listing: ${listing}")
endif()
set(row_count "${CMAKE_MATCH_1}")

file(WRITE "${WORK_DIRECTORY}/expected_summary.txt"
  "${file_count} entries\ncombat maneuver table 0x30000000: ${row_count} rows\n")
