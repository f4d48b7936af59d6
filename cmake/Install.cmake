# Installation: a self-contained program folder (the program reads its files beside
# the executable), a launcher link, the desktop entry, icons and AppStream data.
#
#   <prefix>/lib/ruvalo/            ruvalo, town.txt, mobile.txt, country.txt, friends.txt, help/,
#                                   registry/DEF-9xx.csv, modules/libruvalo_foreignplans.so
#   <prefix>/bin/ruvalo             link to the program
#   <prefix>/share/applications/    ruvalo.desktop
#   <prefix>/share/icons/hicolor/   ruvalo.png at the usual sizes, ruvalo.svg
#   <prefix>/share/metainfo/        org.example.ruvalo.metainfo.xml
#   <prefix>/share/dbus-1/services/ org.example.ruvalo.SearchProvider.service (desktop search)
#   <prefix>/share/krunner/dbusplugins/ ruvalo-krunner.desktop
#   <prefix>/share/gnome-shell/search-providers/ org.example.ruvalo.search-provider.ini (not per-user)
#
# The default prefix is ~/.local: a per-user install whose directory files the user can
# edit. With the prefix /usr (the Debian package) the directory files live in
# /etc/ruvalo and the program folder links to them, so package upgrades keep local edits.

if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT AND DEFINED ENV{HOME} AND NOT "$ENV{HOME}" STREQUAL "")
  set(CMAKE_INSTALL_PREFIX "$ENV{HOME}/.local" CACHE PATH "Install prefix (default: per-user ~/.local)" FORCE)
endif()
set(RUVALO_PROGRAM_DIR "lib/ruvalo" CACHE STRING "Program folder, relative to the install prefix")
if(NOT DEFINED RUVALO_HELP_FILE)
  set(RUVALO_HELP_FILE ${RUVALO_STAGE_DIR}/help/ruvalos.chm)
endif()

set(RUVALO_APP_ID org.example.ruvalo)
set(RUVALO_ICON_SIZES 16 22 24 32 48 64 128 256)
set(desktop_dir ${CMAKE_BINARY_DIR}/desktop)

# Icons for the desktop theme, rendered from the SVG pictures. The small sizes come
# from the pixel-aligned 16 px drawing, the large ones from the detailed one.
set(icon_outputs)
foreach(size IN LISTS RUVALO_ICON_SIZES)
  if(size LESS 32)
    set(source ${PROJECT_SOURCE_DIR}/shipped/pictures/window-icon.svg)
  else()
    set(source ${PROJECT_SOURCE_DIR}/shipped/pictures/ruvalo.svg)
  endif()
  set(output ${desktop_dir}/icons/hicolor/${size}x${size}/apps/ruvalo.png)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${desktop_dir}/icons/hicolor/${size}x${size}/apps
    COMMAND ruvalo_svgtopng ${source} ${output} ${size}
    DEPENDS ruvalo_svgtopng ${source}
    COMMENT "Rendering the ${size} px desktop icon"
    VERBATIM)
  list(APPEND icon_outputs ${output})
endforeach()
add_custom_target(ruvalo_desktop_icons ALL DEPENDS ${icon_outputs})

# A desktop entry and the AppStream file as the build sees them, for the validators.
# The installed desktop entry is written at install time with the real launcher path.
set(RUVALO_DESKTOP_EXEC ruvalo)
configure_file(${PROJECT_SOURCE_DIR}/shipped/desktop/ruvalo.desktop.in ${desktop_dir}/ruvalo.desktop @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/shipped/desktop/${RUVALO_APP_ID}.metainfo.xml
  ${desktop_dir}/${RUVALO_APP_ID}.metainfo.xml @ONLY)

install(TARGETS ruvalo RUNTIME DESTINATION ${RUVALO_PROGRAM_DIR})
# libphonenumber's module in the program's modules folder, where the program
# looks first; not executable, as Debian wants a shared library.
install(TARGETS ruvalo_foreignplans LIBRARY DESTINATION ${RUVALO_PROGRAM_DIR}/${RUVALO_MODULES_DIR}
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# Its data file, written by the build from the system's libphonenumber, beside it.
get_property(foreignplans_data GLOBAL PROPERTY RUVALO_FOREIGNPLANS_DATA)
install(FILES ${foreignplans_data} DESTINATION ${RUVALO_PROGRAM_DIR}/${RUVALO_MODULES_DIR})
# The program's last place to look for it (a program without an application object).
set_property(SOURCE ${PROJECT_SOURCE_DIR}/core/numbers/foreignnumber.cpp TARGET_DIRECTORY ruvalo_core APPEND PROPERTY
  COMPILE_DEFINITIONS RUVALO_FOREIGNPLANS_INSTALLED_DIR="${CMAKE_INSTALL_PREFIX}/${RUVALO_PROGRAM_DIR}/${RUVALO_MODULES_DIR}")
install(FILES ${RUVALO_HELP_FILE} DESTINATION ${RUVALO_PROGRAM_DIR}/help OPTIONAL)
# The shipped registry belongs to the program (the user's newer copies live in
# $XDG_DATA_HOME/ruvalo/registry), so an upgrade replaces it.
install(FILES ${PROJECT_SOURCE_DIR}/shipped/data/tools/sources/DEF-9xx.csv DESTINATION ${RUVALO_PROGRAM_DIR}/registry)
install(DIRECTORY ${desktop_dir}/icons/ DESTINATION share/icons)
install(FILES ${PROJECT_SOURCE_DIR}/shipped/pictures/ruvalo.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${desktop_dir}/${RUVALO_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/shipped/data/SOURCES.md
  DESTINATION share/doc/ruvalo)
# The machine-readable copyright file and the changelog in Debian's form (what
# a package must carry), and the manual page made from the list of switches.
set(RUVALO_DEBIAN_VERSION ${PROJECT_VERSION}-1)
configure_file(${PROJECT_SOURCE_DIR}/shipped/debian/changelog ${CMAKE_BINARY_DIR}/debian/changelog.Debian @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz
  COMMAND ${RUVALO_GZIP} -9nkf ${CMAKE_BINARY_DIR}/debian/changelog.Debian
  DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.Debian
  COMMENT "Compressing the Debian changelog"
  VERBATIM)
add_custom_target(ruvalo_debian_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz)
install(FILES ${PROJECT_SOURCE_DIR}/shipped/debian/copyright ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz
  DESTINATION share/doc/ruvalo)
install(FILES ${RUVALO_MAN_PAGE}.gz DESTINATION share/man/man1)
install(FILES ${PROJECT_SOURCE_DIR}/shipped/debian/lintian-overrides DESTINATION share/lintian/overrides
  RENAME ruvalo)

# Directory files (never overwriting the user's own), the launcher link and the desktop
# entry need decisions at install time, when the final prefix is known.
if(NOT DEFINED RUVALO_DIRECTORY_FILES)
  set(RUVALO_DIRECTORY_FILES town.txt mobile.txt country.txt friends.txt)
endif()
list(TRANSFORM RUVALO_DIRECTORY_FILES PREPEND ${PROJECT_SOURCE_DIR}/shipped/data/
  OUTPUT_VARIABLE RUVALO_DIRECTORY_SOURCES)
set(RUVALO_DESKTOP_TEMPLATE ${PROJECT_SOURCE_DIR}/shipped/desktop/ruvalo.desktop.in)
# The desktop search's D-Bus service, KRunner plugin and GNOME Shell provider files.
set(RUVALO_SEARCH_FILES_DIR ${PROJECT_SOURCE_DIR}/shipped/desktop)
configure_file(${CMAKE_CURRENT_LIST_DIR}/InstallProgramFolder.cmake.in
  ${CMAKE_BINARY_DIR}/InstallProgramFolder.cmake @ONLY)
install(SCRIPT ${CMAKE_BINARY_DIR}/InstallProgramFolder.cmake)

# cmake --build build --target uninstall: removes what the last install put in place,
# except directory files the user has changed.
configure_file(${CMAKE_CURRENT_LIST_DIR}/Uninstall.cmake.in ${CMAKE_BINARY_DIR}/Uninstall.cmake @ONLY)
add_custom_target(uninstall COMMAND ${CMAKE_COMMAND} -P ${CMAKE_BINARY_DIR}/Uninstall.cmake VERBATIM)
