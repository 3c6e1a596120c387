# The Debian package of the project (cpack -G DEB in the build directory): the
# two programs, and the library with its headers, CMake package and pkg-config
# file, installed under /usr. dpkg-shlibdeps computes the runtime dependencies
# (the C++ runtime and libfmt9); building against the library also needs libfmt-dev.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME shield-stance-backhand-audit)
set(CPACK_PACKAGE_VENDOR "shield_stance_backhand_audit developers")
set(CPACK_PACKAGE_CONTACT "shield_stance_backhand_audit developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Audit and explorer of portal archives, with the brackenmoor_dat library")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS libfmt-dev)
include(CPack)
