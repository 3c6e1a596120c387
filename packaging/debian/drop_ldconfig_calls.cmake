# Run by cpack after it has built the packages (CPACK_POST_BUILD_SCRIPTS).
# CPack's DEB generator gives any package with a shared library in the dynamic
# loader's directories a postinst and a postrm that call ldconfig. Debian
# renews the loader's cache through libc's ldconfig trigger instead, which the
# shared library's package activates (libbrackenmoor-dat2.triggers), so those
# two scripts are taken out again: the package is unpacked, the two scripts
# removed, and the package built anew under its own name. Its files and their
# md5sums stay as they were.
cmake_minimum_required(VERSION 3.25)

find_program(DPKG_DEB dpkg-deb REQUIRED)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(unpacked "${package}.unpacked")
  file(REMOVE_RECURSE "${unpacked}")
  execute_process(COMMAND "${DPKG_DEB}" --raw-extract "${package}" "${unpacked}"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "unpacking ${package} to take out its ldconfig calls failed (${status})")
  endif()
  set(changed FALSE)
  foreach(script postinst postrm)
    set(path "${unpacked}/DEBIAN/${script}")
    if(EXISTS "${path}")
      file(READ "${path}" text)
      # Only the scripts CPack wrote, which call ldconfig and do nothing else.
      if(text MATCHES "^#!/bin/sh\n\nset -e\n\nif \\[ \"\\$1\" = \"(configure|remove)\" \\]; then\n\tldconfig\nfi\n$")
        file(REMOVE "${path}")
        set(changed TRUE)
      endif()
    endif()
  endforeach()
  if(changed)
    execute_process(COMMAND "${DPKG_DEB}" --root-owner-group --build "${unpacked}" "${package}"
      RESULT_VARIABLE status OUTPUT_QUIET)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "building ${package} again without its ldconfig calls failed (${status})")
    endif()
  endif()
  file(REMOVE_RECURSE "${unpacked}")
endforeach()
