# CPack settings for tandrel-join_<version>_amd64.deb and tandrel_<version>_amd64.deb, native
# packages (no Debian revision).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tandrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Team Pelmora")
set(CPACK_PACKAGE_CONTACT "Team Pelmora <support@pelmora.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})

# One package per component; the bash completion and whatever else comes without a component
# goes into tandrel-join.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL join window)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.pelmora.example/")
# Dependencies come from the libraries the executables link, never from a list kept by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

file(READ ${CMAKE_CURRENT_LIST_DIR}/description.txt description)
set(CPACK_DEBIAN_JOIN_PACKAGE_NAME tandrel-join)
set(CPACK_COMPONENT_JOIN_DESCRIPTION
    "join several folders into one destination folder, from the command line\n${description}
This package holds tandrel-join, the command-line front, which needs no Qt.")
set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME tandrel)
set(CPACK_COMPONENT_WINDOW_DESCRIPTION
    "join several folders into one destination folder, in a window\n${description}
This package holds tandrel, the window program.")
# The window's layout is fixed and made for Arial's widths: a font with Arial's metrics keeps
# its captions whole.
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS
    "tandrel-join (= ${PROJECT_VERSION}), fonts-liberation2 | fonts-liberation")

include(CPack)
