# The reference manual of the brackenmoor_dat library: the target `docs` runs
# Doxygen on the public headers, with the README as the main page, and writes
# the manual to docs/html/index.html in the build directory. It is installed
# under share/doc/brackenmoor_dat/html, with the development files. A test runs
# Doxygen again with warnings as errors, so that every public declaration stays
# documented. Included from the library's directory after
# BRACKENMOOR_DAT_PUBLIC_HEADERS is set.

find_package(Doxygen)
if(NOT DOXYGEN_FOUND)
  message(FATAL_ERROR "The reference manual needs Doxygen (Debian package doxygen; "
                      "scripts/ensure-dependencies installs it), or -DBRACKENMOOR_BUILD_DOCS=OFF")
endif()

set(manual_directory "${PROJECT_BINARY_DIR}/docs")
set(BRACKENMOOR_DAT_MANUAL_DIRECTORY "${manual_directory}")
set(BRACKENMOOR_DAT_MANUAL_INPUT
  "\"${PROJECT_SOURCE_DIR}/README.md\" \"${CMAKE_CURRENT_SOURCE_DIR}/include\" \"${BRACKENMOOR_DAT_GENERATED_INCLUDE_DIR}\"")
set(BRACKENMOOR_DAT_MANUAL_STRIP
  "\"${CMAKE_CURRENT_SOURCE_DIR}/include\" \"${BRACKENMOOR_DAT_GENERATED_INCLUDE_DIR}\"")
configure_file(${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${manual_directory}/Doxyfile @ONLY)

add_custom_command(
  OUTPUT ${manual_directory}/html/index.html
  COMMAND Doxygen::doxygen ${manual_directory}/Doxyfile
  DEPENDS ${manual_directory}/Doxyfile ${PROJECT_SOURCE_DIR}/README.md ${BRACKENMOOR_DAT_PUBLIC_HEADERS}
  WORKING_DIRECTORY ${manual_directory}
  COMMENT "Writing the reference manual to ${manual_directory}/html/index.html"
  VERBATIM)
add_custom_target(docs ALL DEPENDS ${manual_directory}/html/index.html)

install(DIRECTORY ${manual_directory}/html
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/brackenmoor_dat
  COMPONENT development)

if(BRACKENMOOR_BUILD_TESTS)
  add_test(NAME brackenmoor_dat.reference_manual.builds_without_warnings
    COMMAND ${CMAKE_COMMAND}
      -D DOXYGEN=$<TARGET_FILE:Doxygen::doxygen>
      -D DOXYFILE=${manual_directory}/Doxyfile
      -D WORK_DIRECTORY=${manual_directory}/warnings_as_errors
      -P ${PROJECT_SOURCE_DIR}/docs/check_reference_manual.cmake)
endif()
