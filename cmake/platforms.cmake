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
# Qt into this build.
set(ORLUNE_LAYER_SHELL OFF)
if(ORLUNE_QT_MAJOR EQUAL 5)
    find_package(LayerShellQt 5...<6 QUIET)
    if(LayerShellQt_FOUND)
        set(ORLUNE_LAYER_SHELL ON)
    endif()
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
