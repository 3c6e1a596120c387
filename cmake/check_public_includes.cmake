# cmake -D "INCLUDE_ROOTS=DIR;DIR..." -P check_public_includes.cmake
# Fails, naming each one, when a header of brackenmoor_dat/ under one of the
# include directories INCLUDE_ROOTS includes a header that is not among them
# (a <brackenmoor_dat/...> name found under none of the roots, or a quoted
# name), a header of a directory other than fmt/ (the one library the
# installed headers depend on) or names the library's internals
# (brackenmoor_dat/internal/). Run on the source tree's public and generated
# headers, and on an installed tree.
cmake_minimum_required(VERSION 3.25)

set(headers "")
foreach(root IN LISTS INCLUDE_ROOTS)
  file(GLOB_RECURSE found "${root}/brackenmoor_dat/*.hpp")
  list(APPEND headers ${found})
endforeach()
if(NOT headers)
  message(FATAL_ERROR "no headers under brackenmoor_dat/ in: ${INCLUDE_ROOTS}")
endif()

set(faults "")
foreach(header IN LISTS headers)
  file(STRINGS "${header}" lines REGEX "^[ \t]*#[ \t]*include|brackenmoor_dat/internal/")
  foreach(line IN LISTS lines)
    if(line MATCHES "brackenmoor_dat/internal/")
      list(APPEND faults "${header} names the library's internals: ${line}")
    elseif(line MATCHES "#[ \t]*include[ \t]*\"")
      list(APPEND faults "${header} includes a header by a quoted name: ${line}")
    elseif(line MATCHES "#[ \t]*include[ \t]*<(brackenmoor_dat/[^>]+)>")
      set(name "${CMAKE_MATCH_1}")
      set(found FALSE)
      foreach(root IN LISTS INCLUDE_ROOTS)
        if(EXISTS "${root}/${name}")
          set(found TRUE)
        endif()
      endforeach()
      if(NOT found)
        list(APPEND faults "${header} includes ${name}, which is not a public header")
      endif()
    elseif(line MATCHES "#[ \t]*include[ \t]*<([^>/]+)/" AND NOT CMAKE_MATCH_1 STREQUAL "fmt")
      list(APPEND faults "${header} includes a header that is not installed with it: ${line}")
    endif()
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n" fault_text)
  message(FATAL_ERROR "${fault_text}")
endif()
list(LENGTH headers count)
message(STATUS "the ${count} public headers include only public headers")
