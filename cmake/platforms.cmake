# The platform parts of orlune_core. X11 is always there (xcb is required by the main list); the
# others are optional: a look at the Wayland display before the toolkit starts
# (libwayland-client) and the clock as a layer surface (LayerShellQt, Qt 5 only). An optional
# part that isn't found is replaced by a file that says it isn't there.

find_package(PkgConfig)
if(PKG_CONFIG_FOUND)
    pkg_check_modules(ORLUNE_WAYLAND_CLIENT IMPORTED_TARGET wayland-client)
endif()

if(ORLUNE_WAYLAND_CLIENT_FOUND)
    target_sources(orlune_core PRIVATE src/app/wayland_probe.cpp)
    target_link_libraries(orlune_core PRIVATE PkgConfig::ORLUNE_WAYLAND_CLIENT)
    message(STATUS "Wayland display probe: libwayland-client ${ORLUNE_WAYLAND_CLIENT_VERSION}")
else()
    target_sources(orlune_core PRIVATE src/app/wayland_probe_none.cpp)
    message(STATUS "Wayland display probe: none (libwayland-client not found)")
endif()

set(ORLUNE_LAYER_SHELL OFF)
if(ORLUNE_QT_MAJOR EQUAL 5)
    find_package(LayerShellQt QUIET)
    if(LayerShellQt_FOUND)
        set(ORLUNE_LAYER_SHELL ON)
    endif()
endif()
if(ORLUNE_LAYER_SHELL)
    target_sources(orlune_core PRIVATE src/window/layer_shell.cpp)
    target_link_libraries(orlune_core PRIVATE LayerShellQt::Interface)
    message(STATUS "Layer shell: LayerShellQt ${LayerShellQt_VERSION}, the clock is a layer surface where the compositor offers it")
else()
    target_sources(orlune_core PRIVATE src/window/layer_shell_none.cpp)
    message(STATUS "Layer shell: none (LayerShellQt for Qt ${ORLUNE_QT_MAJOR} not found)")
endif()
