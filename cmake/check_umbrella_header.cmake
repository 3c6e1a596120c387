# cmake -D UMBRELLA=FILE -D HEADERS=NAME;NAME... -P check_umbrella_header.cmake
# Fails, naming each one, when the umbrella header FILE leaves out one of the
# public headers HEADERS (include names such as brackenmoor_dat/utils.hpp).
cmake_minimum_required(VERSION 3.25)

file(READ "${UMBRELLA}" umbrella_text)
get_filename_component(umbrella_name "${UMBRELLA}" NAME)
set(missing "")
foreach(name IN LISTS HEADERS)
  if(name MATCHES "/${umbrella_name}$")
    continue()
  endif()
  string(FIND "${umbrella_text}" "#include <${name}>" position)
  if(position EQUAL -1)
    list(APPEND missing "${name}")
  endif()
endforeach()
if(missing)
  list(JOIN missing ", " missing_text)
  message(FATAL_ERROR "${UMBRELLA} does not include: ${missing_text}")
endif()
list(LENGTH HEADERS count)
message(STATUS "${umbrella_name} includes all ${count} public headers")
