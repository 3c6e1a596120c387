# Tests of the library's public headers, found by glob so that a new header is
# covered at once: each compiles alone, in a translation unit that includes
# only that header, each includes only public headers, and the umbrella header
# includes every one of them.
# Included from the library's directory after BRACKENMOOR_DAT_PUBLIC_HEADERS is set.

set(public_header_names "")
foreach(header IN LISTS BRACKENMOOR_DAT_PUBLIC_HEADERS)
  string(REGEX REPLACE "^.*/include/" "" name "${header}")
  list(APPEND public_header_names "${name}")
endforeach()

# One translation unit per header, compiled only by the test below.
set(translation_units "")
foreach(name IN LISTS public_header_names)
  string(REGEX REPLACE "[/.]" "_" unit "${name}")
  set(unit "${CMAKE_CURRENT_BINARY_DIR}/public_headers_alone/${unit}.cpp")
  file(CONFIGURE OUTPUT "${unit}" CONTENT "#include <${name}>\n")
  list(APPEND translation_units "${unit}")
endforeach()
add_library(brackenmoor_dat_public_headers_alone OBJECT EXCLUDE_FROM_ALL ${translation_units})
target_link_libraries(brackenmoor_dat_public_headers_alone PRIVATE brackenmoor_dat)

add_test(NAME brackenmoor_dat.public_headers.each_compiles_alone
  COMMAND ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR} --target brackenmoor_dat_public_headers_alone)
# It builds in the build directory: never beside another test that does.
set_tests_properties(brackenmoor_dat.public_headers.each_compiles_alone PROPERTIES
  RESOURCE_LOCK brackenmoor_build_directory TIMEOUT 300)
add_test(NAME brackenmoor_dat.public_headers.umbrella_includes_every_header
  COMMAND ${CMAKE_COMMAND}
    -D UMBRELLA=${CMAKE_CURRENT_SOURCE_DIR}/include/brackenmoor_dat/brackenmoor_dat.hpp
    "-D HEADERS=${public_header_names}"
    -P ${PROJECT_SOURCE_DIR}/cmake/check_umbrella_header.cmake)
add_test(NAME brackenmoor_dat.public_headers.include_only_public_headers
  COMMAND ${CMAKE_COMMAND}
    "-D INCLUDE_ROOTS=${CMAKE_CURRENT_SOURCE_DIR}/include;${BRACKENMOOR_DAT_GENERATED_INCLUDE_DIR}"
    -P ${PROJECT_SOURCE_DIR}/cmake/check_public_includes.cmake)
