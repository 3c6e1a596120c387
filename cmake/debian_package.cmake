# The Debian packages (cpack -G DEB in the build directory after the build),
# one per install component, each with its copyright file and
# changelog.Debian.gz under /usr/share/doc/PACKAGE:
#   brackenmoor-dat          programs     the programs (and their manual pages
#                                         and completions)
#   libbrackenmoor-dat2      runtime      the shared library libbrackenmoor_dat.so.2
#   libbrackenmoor-dat-dev   development  headers, static library, CMake and
#                                         pkg-config files, reference manual
#   python3-brackenmoor-dat  python       the Python module, made only when
#                                         something is installed as component python
# Packages for installing are built from a build configured with the preset
# `package`, whose programs look for the portal archive at
# /usr/share/games/brackenmoor/portal.dat (BRACKENMOOR_DAT_FALLBACK_PORTAL_DAT).

set(BRACKENMOOR_PACKAGE_MAINTAINER
  "brackenmoor_dat developers <brackenmoor-dat@users.noreply.example.org>")
set(BRACKENMOOR_DEBIAN_REVISION 1)
set(BRACKENMOOR_DEBIAN_VERSION "${PROJECT_VERSION}-${BRACKENMOOR_DEBIAN_REVISION}")

# Name, section and description of the package of each component.
set(BRACKENMOOR_PACKAGE_COMPONENTS programs runtime development python)
set(BRACKENMOOR_PACKAGE_programs brackenmoor-dat)
set(BRACKENMOOR_SECTION_programs utils)
set(BRACKENMOOR_DESCRIPTION_programs "explore and audit a game's portal archives
brackenmoor-dat looks inside the block-structured portal archives
(portal.dat) of an online role-playing game: it lists their files, reads
one file or extracts many (undoing LRS compression), verifies every file,
decodes the combat maneuver table and mounts an archive as a read-only file
system. Damaged archives give a clear error.
.
shield_stance_backhand_audit proves from an archive's combat maneuver table
that the sword-and-shield stance has exactly three Backhand rows. Without
BRACKENMOOR_PORTAL_DAT it reads /usr/share/games/brackenmoor/portal.dat.")
set(BRACKENMOOR_PACKAGE_runtime libbrackenmoor-dat${PROJECT_VERSION_MAJOR})
set(BRACKENMOOR_SECTION_runtime libs)
set(BRACKENMOOR_DESCRIPTION_runtime "library reading a game's portal archives
brackenmoor_dat opens the block-structured portal archives (portal.dat) of an
online role-playing game, walks their directory tree, gathers files from
their block chains, undoes LRS compression and decodes the combat maneuver
table. Damaged archives give an error value, never a crash.
.
This package holds the shared library.")
set(BRACKENMOOR_PACKAGE_development libbrackenmoor-dat-dev)
set(BRACKENMOOR_SECTION_development libdevel)
set(BRACKENMOOR_DESCRIPTION_development "library reading a game's portal archives - development files
brackenmoor_dat opens the block-structured portal archives (portal.dat) of an
online role-playing game, walks their directory tree, gathers files from
their block chains, undoes LRS compression and decodes the combat maneuver
table. Damaged archives give an error value, never a crash.
.
This package holds the C++23 headers, the static library, the CMake package
(find_package(brackenmoor_dat 2)), the pkg-config file and the reference
manual.")
set(BRACKENMOOR_PACKAGE_python python3-brackenmoor-dat)
set(BRACKENMOOR_SECTION_python python)
set(BRACKENMOOR_DESCRIPTION_python "Python module reading a game's portal archives
brackenmoor_dat opens the block-structured portal archives (portal.dat) of an
online role-playing game, walks their directory tree, gathers files from
their block chains, undoes LRS compression and decodes the combat maneuver
table. Damaged archives give an error value, never a crash.
.
This package holds the Python 3 module brackenmoor_dat and its type stubs:
archives opened as with zipfile, files read one at a time or streamed in
bulk from several threads, and each error of the library as an exception.")

# The components that something is installed as, each a package. Included
# after every directory, so that all install rules are known.
get_cmake_property(installed_components COMPONENTS)
set(packaged_components "")
foreach(component IN LISTS installed_components)
  if(component IN_LIST BRACKENMOOR_PACKAGE_COMPONENTS)
    list(APPEND packaged_components ${component})
  else()
    message(WARNING "Files installed as component '${component}' go into no Debian package; "
                    "install them as one of: ${BRACKENMOOR_PACKAGE_COMPONENTS}")
  endif()
endforeach()

# The copyright file and the compressed changelog of each package, as Debian
# lays them out (gzip -9n: no name, no time stamp); installed only with their
# component, not by a plain cmake --install.
find_program(BRACKENMOOR_GZIP gzip REQUIRED)
set(debian_changelog "${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz")
add_custom_command(OUTPUT ${debian_changelog}
  COMMAND ${BRACKENMOOR_GZIP} -9n -c ${PROJECT_SOURCE_DIR}/packaging/debian/changelog > ${debian_changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog
  COMMENT "Compressing the Debian changelog")
add_custom_target(debian_changelog ALL DEPENDS ${debian_changelog})
foreach(component IN LISTS packaged_components)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${debian_changelog}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${BRACKENMOOR_PACKAGE_${component}}
    COMPONENT ${component}
    EXCLUDE_FROM_ALL)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brackenmoor-dat)
set(CPACK_PACKAGE_VENDOR "brackenmoor_dat developers")
# Each package's description starts with its own summary line; no summary of
# the whole project goes before it.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_PACKAGE_CONTACT "${BRACKENMOOR_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${BRACKENMOOR_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BRACKENMOOR_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SOURCE brackenmoor-dat)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
foreach(component IN LISTS BRACKENMOOR_PACKAGE_COMPONENTS)
  string(TOUPPER ${component} name)
  set(CPACK_DEBIAN_${name}_PACKAGE_NAME ${BRACKENMOOR_PACKAGE_${component}})
  set(CPACK_DEBIAN_${name}_PACKAGE_SECTION ${BRACKENMOOR_SECTION_${component}})
  set(CPACK_DEBIAN_${name}_DESCRIPTION "${BRACKENMOOR_DESCRIPTION_${component}}")
endforeach()
# The shlibs file of the package holding the shared library (the others hold none).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# The shared library lies in a directory of the dynamic loader: its cache is
# renewed through libc's ldconfig trigger.
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/libbrackenmoor-dat2.triggers
  ${PROJECT_BINARY_DIR}/debian/runtime/triggers COPYONLY)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/runtime/triggers)
# CPack would also call ldconfig from a postinst and a postrm of its own: they
# are taken out again once the packages are built.
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/debian/drop_ldconfig_calls.cmake)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The explorer's mount is unmounted by users with fusermount3, from fuse3;
# libfuse3 itself comes from the shared library dependencies.
get_property(explorer_mounts GLOBAL PROPERTY BRACKENMOOR_EXPLORER_MOUNTS)
if(explorer_mounts)
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS "fuse3")
endif()
# The headers include fmt's; the development files are those of this very
# version of the shared library.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
  "${BRACKENMOOR_PACKAGE_runtime} (= ${BRACKENMOOR_DEBIAN_VERSION}), libfmt-dev")
# The module is built for one version of Python 3, whose package holds its
# interpreter (the extension's name carries that version, cpython-311).
if(BRACKENMOOR_BUILD_PYTHON)
  math(EXPR next_python_minor "${Python3_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}~), python3 (<< ${Python3_VERSION_MAJOR}.${next_python_minor})")
endif()
set(CPACK_COMPONENTS_ALL ${packaged_components})
include(CPack)
