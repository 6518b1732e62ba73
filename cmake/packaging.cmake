# Desktop integration (launcher, AppStream data, icons, manual page) and the Debian package.
# `cmake --build <build> --target package` writes <build>/orlune_<version>_<arch>.deb;
# tools/package.sh (`make package`) builds it with Debian's compiler and linker flags.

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

# The system the package is built on, as /etc/os-release names it: ID, VERSION_ID and
# VERSION_CODENAME ("debian", "12", "bookworm").
set(ORLUNE_OS_ID "")
set(ORLUNE_OS_VERSION_ID "")
set(ORLUNE_OS_VERSION_CODENAME "")
if(EXISTS /etc/os-release)
    file(STRINGS /etc/os-release os_release REGEX "^(ID|VERSION_ID|VERSION_CODENAME)=")
    foreach(line IN LISTS os_release)
        if(line MATCHES "^([A-Z_]+)=\"?([^\"]*)\"?$")
            set(ORLUNE_OS_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
        endif()
    endforeach()
endif()
# The version tells apart the packages of one release: the system it is built for and the Qt it
# links, 1.17+deb12.qt5, 1.17+deb12.qt6, 1.17+deb13.qt6. apt never takes one for another, and a
# package built on Debian 13 is newer than one built on Debian 12.
# Debian's testing and unstable have no VERSION_ID: their codename stands for it, 1.17+debforky.qt6,
# which apt takes as newer than 1.17+deb13.qt6.
if(ORLUNE_OS_ID STREQUAL "debian" AND NOT ORLUNE_OS_VERSION_ID)
    set(ORLUNE_PACKAGE_SYSTEM "deb${ORLUNE_OS_VERSION_CODENAME}")
elseif(ORLUNE_OS_ID STREQUAL "debian")
    set(ORLUNE_PACKAGE_SYSTEM "deb${ORLUNE_OS_VERSION_ID}")
else()
    set(ORLUNE_PACKAGE_SYSTEM "${ORLUNE_OS_ID}${ORLUNE_OS_VERSION_ID}")
endif()
string(REGEX REPLACE "[^A-Za-z0-9.~+]" "" ORLUNE_PACKAGE_SYSTEM "${ORLUNE_PACKAGE_SYSTEM}")
if(ORLUNE_PACKAGE_SYSTEM)
    set(ORLUNE_PACKAGE_VERSION ${PROJECT_VERSION}+${ORLUNE_PACKAGE_SYSTEM}.qt${ORLUNE_QT_MAJOR})
else()
    set(ORLUNE_PACKAGE_VERSION ${PROJECT_VERSION}+qt${ORLUNE_QT_MAJOR})
endif()

# The maintainer is whoever builds the package, taken from the environment as dch takes it:
# DEBFULLNAME and DEBEMAIL (which may also be "Name <address>"), else EMAIL. The project has no
# mail address of its own, and a made-up one would be a placeholder.
set(ORLUNE_MAINTAINER_NAME "$ENV{DEBFULLNAME}")
set(ORLUNE_MAINTAINER_ADDRESS "$ENV{DEBEMAIL}")
if(NOT ORLUNE_MAINTAINER_ADDRESS)
    set(ORLUNE_MAINTAINER_ADDRESS "$ENV{EMAIL}")
endif()
if(ORLUNE_MAINTAINER_ADDRESS MATCHES "^(.*[^ ]) *<([^>]+)>$")
    if(NOT ORLUNE_MAINTAINER_NAME)
        set(ORLUNE_MAINTAINER_NAME "${CMAKE_MATCH_1}")
    endif()
    set(ORLUNE_MAINTAINER_ADDRESS "${CMAKE_MATCH_2}")
endif()
if(NOT ORLUNE_MAINTAINER_NAME)
    set(ORLUNE_MAINTAINER_NAME "Orlune developers")
endif()
if(ORLUNE_MAINTAINER_ADDRESS)
    set(ORLUNE_MAINTAINER "${ORLUNE_MAINTAINER_NAME} <${ORLUNE_MAINTAINER_ADDRESS}>")
    message(STATUS "Debian package: maintainer ${ORLUNE_MAINTAINER}")
else()
    set(ORLUNE_MAINTAINER "${ORLUNE_MAINTAINER_NAME}")
    message(STATUS "Debian package: no maintainer address (DEBEMAIL and EMAIL are unset), the package will have none")
endif()

# Debian's changelog, one entry for this package, dated SOURCE_DATE_EPOCH when it is set (as
# string(TIMESTAMP) does), so that the bytes don't change with the time of the build.
if(ORLUNE_OS_VERSION_CODENAME)
    set(ORLUNE_PACKAGE_DISTRIBUTION ${ORLUNE_OS_VERSION_CODENAME})
else()
    set(ORLUNE_PACKAGE_DISTRIBUTION unstable)
endif()
if(ORLUNE_OS_ID STREQUAL "debian" AND ORLUNE_OS_VERSION_ID)
    set(ORLUNE_PACKAGE_SYSTEM_NAME "Debian ${ORLUNE_OS_VERSION_ID}")
elseif(ORLUNE_OS_ID STREQUAL "debian" AND ORLUNE_OS_VERSION_CODENAME)
    set(ORLUNE_PACKAGE_SYSTEM_NAME "Debian ${ORLUNE_OS_VERSION_CODENAME}")
elseif(ORLUNE_OS_ID)
    set(ORLUNE_PACKAGE_SYSTEM_NAME "${ORLUNE_OS_ID} ${ORLUNE_OS_VERSION_ID}")
else()
    set(ORLUNE_PACKAGE_SYSTEM_NAME "this system")
endif()
string(TIMESTAMP ORLUNE_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(ORLUNE_CHANGELOG ${CMAKE_BINARY_DIR}/doc/changelog)
configure_file(${CMAKE_SOURCE_DIR}/resources/debian/changelog.in ${ORLUNE_CHANGELOG} @ONLY)
add_custom_command(
    OUTPUT ${ORLUNE_CHANGELOG}.gz
    COMMAND ${ORLUNE_GZIP} -9 -n -c ${ORLUNE_CHANGELOG} > ${ORLUNE_CHANGELOG}.gz
    DEPENDS ${ORLUNE_CHANGELOG}
    COMMENT "Compressing the changelog")
add_custom_target(orlune_changelog ALL DEPENDS ${ORLUNE_CHANGELOG}.gz)
install(FILES ${ORLUNE_CHANGELOG}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Stripped as Debian strips: the compiler's .comment and .note sections go with the symbols.
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/orlune\"
            COMMAND_ERROR_IS_FATAL ANY)
    endif()")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orlune)
set(CPACK_PACKAGE_VERSION ${ORLUNE_PACKAGE_VERSION})
set(CPACK_PACKAGE_CONTACT "${ORLUNE_MAINTAINER}")
set(CPACK_PACKAGE_VENDOR "Orlune developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "analog clock for the desktop")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # orlune_1.17+deb12.qt5_amd64.deb
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Becomes the package's long description, one indented line per line here.
set(CPACK_PACKAGE_DESCRIPTION [[
Orlune shows a frameless analog clock on the desktop, with a gold, a square
or a two-layer face in three sizes. The dial is moved with the mouse and
keeps its place; its context menu also switches starting at login on and off.]])
# Depends comes from the libraries the program links (libqt5widgets5 and the rest).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The plugins of the build's Qt that no library link names. On a Wayland session without
# XWayland the clock can't start without the toolkit's Wayland platform: Depends. Without the
# layer-shell plugin it starts as an X11 window through XWayland, or as a plain Wayland window:
# Recommends.
if(ORLUNE_QT_MAJOR EQUAL 5)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS qtwayland5)
else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-wayland)
endif()
if(ORLUNE_LAYER_SHELL)
    # Debian's layer-shell-qt is always the one of the system's Qt, which is the build's when
    # the build has the layer shell.
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS layer-shell-qt)
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
