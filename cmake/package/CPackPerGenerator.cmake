# Read by cpack once per generator: the Debian package leaves out the tarball's texts,
# the tarball the files only a system install uses. Components not named here (install
# rules without one) go into both.
if(CPACK_GENERATOR STREQUAL "DEB")
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
    list(REMOVE_ITEM CPACK_COMPONENTS_ALL tarball)
else()
    list(REMOVE_ITEM CPACK_COMPONENTS_ALL debian)
    set(CPACK_PACKAGE_FILE_NAME "${CPACK_OSTREL_TARBALL_NAME}")
    set(CPACK_ARCHIVE_FILE_NAME "${CPACK_OSTREL_TARBALL_NAME}")
    set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
