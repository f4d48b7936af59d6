# Debian package: cpack -G DEB in the build folder (scripts/check-package.sh builds,
# installs, runs and removes it). The package installs under /usr: the program folder
# /usr/lib/ruvalo, the launcher /usr/bin/ruvalo, and the directory files as
# configuration in /etc/ruvalo, so dpkg keeps an administrator's edits on upgrade.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ruvalo)
set(CPACK_PACKAGE_VENDOR "The Ruvalo developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The Ruvalo developers <${RUVALO_SUPPORT_MAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "reference of telephone dialling codes (in Russian)")
# Lines of at most 80 characters, as Debian's tools show them.
set(CPACK_PACKAGE_DESCRIPTION
  "Ruvalo shows the long-distance codes of Russian towns grouped by region,
the codes of mobile operators, the international codes of the countries of
the world and the user's own list of acquaintances, each searchable with a
remembered history. Each directory is a plain text file that can be edited
and reloaded.")
set(CPACK_PACKAGE_HOMEPAGE_URL ${RUVALO_SITE_URL})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# The install script puts files into /etc and writes links; it needs the real prefix
# with a staging root (DESTDIR) rather than a relocated prefix.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The package's own revision: its changelog is changelog.Debian.gz (cmake/Install.cmake).
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads the SVG icon engine and image format as plugins, which shlibdeps cannot see.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
# Opening the directory files, web pages and mail goes through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")

set(conffiles)
foreach(name IN LISTS RUVALO_DIRECTORY_FILES)
  string(APPEND conffiles "/etc/ruvalo/${name}\n")
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/debian/conffiles "${conffiles}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/debian/conffiles)

include(CPack)
