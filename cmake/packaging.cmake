# Desktop integration (launcher, AppStream data, icons, manual page) and the Debian package.
# `cmake --build <build> --target package` writes <build>/orlune_<version>_<arch>.deb.

set(ORLUNE_DESKTOP_DIR ${CMAKE_SOURCE_DIR}/resources/desktop)
set(ORLUNE_APPSTREAM_ID io.github.orlune.Orlune)
# The day release ${PROJECT_VERSION} came out, for the AppStream release entry.
set(ORLUNE_RELEASE_DATE 2026-12-16)

install(FILES ${ORLUNE_DESKTOP_DIR}/orlune.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The release entry takes the project's version and date.
set(ORLUNE_METAINFO ${CMAKE_BINARY_DIR}/share/metainfo/${ORLUNE_APPSTREAM_ID}.metainfo.xml)
configure_file(${ORLUNE_DESKTOP_DIR}/${ORLUNE_APPSTREAM_ID}.metainfo.xml.in ${ORLUNE_METAINFO}
    @ONLY)
install(FILES ${ORLUNE_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# Debian's machine-readable copyright file, where Debian keeps it: /usr/share/doc/orlune.
install(FILES ${CMAKE_SOURCE_DIR}/resources/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/icons/hicolor
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons
    FILES_MATCHING PATTERN "orlune.png")

# Debian ships manual pages compressed; -n keeps the time stamp out, so builds are reproducible.
find_program(ORLUNE_GZIP gzip REQUIRED)
set(ORLUNE_MAN_PAGE ${CMAKE_BINARY_DIR}/man/orlune.1.gz)
add_custom_command(
    OUTPUT ${ORLUNE_MAN_PAGE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${ORLUNE_GZIP} -9 -n -c ${CMAKE_SOURCE_DIR}/docs/orlune.1 > ${ORLUNE_MAN_PAGE}
    DEPENDS ${CMAKE_SOURCE_DIR}/docs/orlune.1
    COMMENT "Compressing the manual page")
add_custom_target(orlune_man_page ALL DEPENDS ${ORLUNE_MAN_PAGE})
install(FILES ${ORLUNE_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orlune)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The project has no mail address of its own yet; a made-up one would be a placeholder.
set(CPACK_PACKAGE_CONTACT "Orlune developers")
set(CPACK_PACKAGE_VENDOR "Orlune developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "analog clock for the desktop")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # orlune_1.17_amd64.deb
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Becomes the package's long description, one indented line per line here.
set(CPACK_PACKAGE_DESCRIPTION [[
Orlune shows a frameless analog clock on the desktop, with a gold, a square
or a two-layer face in three sizes. The dial is moved with the mouse and
keeps its place; its context menu also switches starting at login on and off.]])
# Depends comes from the libraries the program links (libqt5widgets5 and the rest).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(ORLUNE_LAYER_SHELL)
    # The layer surface needs the toolkit's Wayland platform and layer-shell plugins, which no
    # library link names.
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "layer-shell-qt, qtwayland5")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
