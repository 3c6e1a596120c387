# cmake -D DOXYGEN=... -D DOXYFILE=... -D WORK_DIRECTORY=... -P check_reference_manual.cmake
# Writes the reference manual that DOXYFILE describes into WORK_DIRECTORY with
# Doxygen's warnings as errors, and fails, showing every warning, when Doxygen
# warns (an undocumented public declaration, a broken reference) or fails.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK_DIRECTORY}")
file(MAKE_DIRECTORY "${WORK_DIRECTORY}")
file(READ "${DOXYFILE}" configuration)
# Later settings of a Doxyfile replace earlier ones.
string(APPEND configuration
  "\nOUTPUT_DIRECTORY = \"${WORK_DIRECTORY}\"\nWARN_AS_ERROR = FAIL_ON_WARNINGS\nWARN_LOGFILE =\n")
file(WRITE "${WORK_DIRECTORY}/Doxyfile" "${configuration}")

execute_process(COMMAND "${DOXYGEN}" "${WORK_DIRECTORY}/Doxyfile"
  WORKING_DIRECTORY "${WORK_DIRECTORY}"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE warnings)
if(NOT status STREQUAL "0" OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "Doxygen warned or failed (${status}):\n${warnings}\n${output}")
endif()
if(NOT EXISTS "${WORK_DIRECTORY}/html/index.html")
  message(FATAL_ERROR "Doxygen wrote no ${WORK_DIRECTORY}/html/index.html")
endif()
message(STATUS "the reference manual builds without warnings")
