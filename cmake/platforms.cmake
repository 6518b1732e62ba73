# The platform parts of orlune_core. X11 is always there (xcb is required by the main list); the
# others are optional: a look at the Wayland display before the toolkit starts
# (libwayland-client) and the clock as a layer surface (LayerShellQt). An optional
# part that isn't found is replaced by a file that says it isn't there.

find_package(PkgConfig)
if(PKG_CONFIG_FOUND)
    pkg_check_modules(ORLUNE_WAYLAND_CLIENT IMPORTED_TARGET wayland-client)
endif()

if(ORLUNE_WAYLAND_CLIENT_FOUND)
    target_sources(orlune_core PRIVATE src/desktop/wayland_probe.cpp)
    target_link_libraries(orlune_core PRIVATE PkgConfig::ORLUNE_WAYLAND_CLIENT)
    message(STATUS "Wayland display probe: libwayland-client ${ORLUNE_WAYLAND_CLIENT_VERSION}")
else()
    target_sources(orlune_core PRIVATE src/desktop/wayland_probe_none.cpp)
    message(STATUS "Wayland display probe: none (libwayland-client not found)")
endif()

# LayerShellQt's major version is the Qt it is built for (5.27 for Qt 5, 6.x for Qt 6). Asking
# for that range only reads the version file of another one, which would otherwise pull the other
# Qt into this build. How the two versions differ is in src/desktop/layer_shell.cpp.
set(ORLUNE_LAYER_SHELL OFF)
math(EXPR ORLUNE_QT_NEXT "${ORLUNE_QT_MAJOR} + 1")
find_package(LayerShellQt ${ORLUNE_QT_MAJOR}...<${ORLUNE_QT_NEXT} QUIET)
if(LayerShellQt_FOUND)
    set(ORLUNE_LAYER_SHELL ON)
endif()
if(ORLUNE_LAYER_SHELL)
    target_sources(orlune_core PRIVATE src/desktop/layer_shell.cpp)
    target_link_libraries(orlune_core PRIVATE LayerShellQt::Interface)
    message(STATUS "Layer shell: LayerShellQt ${LayerShellQt_VERSION}, the clock is a layer surface where the compositor offers it")
else()
    target_sources(orlune_core PRIVATE src/desktop/layer_shell_none.cpp)
    if(LayerShellQt_CONSIDERED_VERSIONS)
        message(STATUS "Layer shell: none (the system's LayerShellQt ${LayerShellQt_CONSIDERED_VERSIONS} isn't for this build's Qt ${ORLUNE_QT_MAJOR})")
    else()
        message(STATUS "Layer shell: none (LayerShellQt for Qt ${ORLUNE_QT_MAJOR} not found)")
    endif()
endif()

# The pointer's motion during a drag of the layer surface, from the compositor's relative-pointer
# protocol, read on the toolkit's own Wayland connection: Qt 5 hands it out through its platform
# interface (private headers), Qt 6 through QWaylandApplication (6.5 and later).
set(ORLUNE_POINTER_TRAVEL OFF)
if(ORLUNE_LAYER_SHELL AND ORLUNE_WAYLAND_CLIENT_FOUND)
    find_program(ORLUNE_WAYLAND_SCANNER wayland-scanner)
    pkg_get_variable(ORLUNE_WAYLAND_PROTOCOLS wayland-protocols pkgdatadir)
    set(ORLUNE_RELATIVE_POINTER_XML
        ${ORLUNE_WAYLAND_PROTOCOLS}/unstable/relative-pointer/relative-pointer-unstable-v1.xml)
    if(ORLUNE_QT_MAJOR EQUAL 5)
        find_path(ORLUNE_QT_NATIVE_WAYLAND qpa/qplatformnativeinterface.h
            PATHS ${Qt5Gui_PRIVATE_INCLUDE_DIRS} PATH_SUFFIXES QtGui NO_DEFAULT_PATH)
    elseif(Qt6Gui_VERSION VERSION_GREATER_EQUAL 6.5)
        set(ORLUNE_QT_NATIVE_WAYLAND ON)
    endif()
    if(ORLUNE_WAYLAND_SCANNER AND EXISTS ${ORLUNE_RELATIVE_POINTER_XML}
       AND ORLUNE_QT_NATIVE_WAYLAND)
        set(ORLUNE_POINTER_TRAVEL ON)
    endif()
endif()
if(ORLUNE_POINTER_TRAVEL)
    set(generated ${CMAKE_BINARY_DIR}/generated/relative-pointer-unstable-v1)
    add_custom_command(
        OUTPUT ${generated}-client-protocol.h ${generated}-protocol.c
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
        COMMAND ${ORLUNE_WAYLAND_SCANNER} client-header ${ORLUNE_RELATIVE_POINTER_XML}
            ${generated}-client-protocol.h
        COMMAND ${ORLUNE_WAYLAND_SCANNER} private-code ${ORLUNE_RELATIVE_POINTER_XML}
            ${generated}-protocol.c
        DEPENDS ${ORLUNE_RELATIVE_POINTER_XML})
    enable_language(C)
    target_sources(orlune_core PRIVATE src/desktop/pointer_travel.cpp
        ${generated}-client-protocol.h ${generated}-protocol.c)
    target_include_directories(orlune_core PRIVATE ${CMAKE_BINARY_DIR}/generated)
    if(ORLUNE_QT_MAJOR EQUAL 5)
        target_include_directories(orlune_core PRIVATE ${Qt5Gui_PRIVATE_INCLUDE_DIRS})
    endif()
    message(STATUS "Pointer travel: relative-pointer protocol, for exact drags on every compositor")
else()
    target_sources(orlune_core PRIVATE src/desktop/pointer_travel_none.cpp)
    message(STATUS "Pointer travel: none (needs the layer shell, wayland-protocols and, with Qt 5, qtbase5-private-dev)")
endif()
