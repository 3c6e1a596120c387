# Installs the brackenmoor_dat library so that other projects find it, with
# find_package(brackenmoor_dat 2) as the targets brackenmoor_dat::brackenmoor_dat
# (shared) and brackenmoor_dat::brackenmoor_dat_static, or with pkg-config as
# brackenmoor_dat. The shared library itself is the component runtime; its
# link-time name (libbrackenmoor_dat.so), the static library, the headers and
# the CMake and pkg-config files are the component development. Included from
# the library's directory.

include(CMakePackageConfigHelpers)

set(BRACKENMOOR_DAT_CMAKE_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/brackenmoor_dat")

install(TARGETS brackenmoor_dat brackenmoor_dat_shared
  EXPORT brackenmoor_datTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(EXPORT brackenmoor_datTargets
  NAMESPACE brackenmoor_dat::
  DESTINATION ${BRACKENMOOR_DAT_CMAKE_INSTALL_DIR}
  COMPONENT development)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/brackenmoor_datConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/brackenmoor_datConfig.cmake
  INSTALL_DESTINATION ${BRACKENMOOR_DAT_CMAKE_INSTALL_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/brackenmoor_datConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/brackenmoor_datConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/brackenmoor_datConfigVersion.cmake
  DESTINATION ${BRACKENMOOR_DAT_CMAKE_INSTALL_DIR}
  COMPONENT development)

# The pkg-config file locates the prefix from its own directory, so the
# installed tree can be moved (or installed with cmake --install --prefix).
set(BRACKENMOOR_DAT_PKGCONFIG_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
foreach(kind LIB INCLUDE)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}DIR}")
    set(pkgconfig_${kind}DIR "${CMAKE_INSTALL_${kind}DIR}")
  else()
    set(pkgconfig_${kind}DIR "\${prefix}/${CMAKE_INSTALL_${kind}DIR}")
  endif()
endforeach()
file(RELATIVE_PATH pkgconfig_prefix_from_file_directory
  "/prefix/${BRACKENMOOR_DAT_PKGCONFIG_INSTALL_DIR}" "/prefix")
string(REGEX REPLACE "/$" "" pkgconfig_prefix_from_file_directory "${pkgconfig_prefix_from_file_directory}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/brackenmoor_dat.pc.in
  ${CMAKE_CURRENT_BINARY_DIR}/brackenmoor_dat.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/brackenmoor_dat.pc
  DESTINATION ${BRACKENMOOR_DAT_PKGCONFIG_INSTALL_DIR}
  COMPONENT development)
