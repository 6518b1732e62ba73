#pragma once

#include <QPoint>

class QWidget;

// The clock as a surface of the wlr layer shell, on the desktop's bottom layer: placed by the
// program itself through anchors and margins, never decorated, tiled or listed in a taskbar.
// Builds without LayerShellQt have none of it and answer that it isn't there.

// Whether this build can make layer surfaces and the toolkit's layer-shell plugin is installed.
bool layer_shell_available();

// Before the application object exists: the clock is to be a layer surface. With LayerShellQt 5.27
// (Qt 5) every window of the program becomes one; with LayerShellQt 6 only the clock does.
// On KWin the clock rises above the desktop window while Show Desktop lasts.
enum class LayerCompositor { KWin, Other };
void use_layer_shell(LayerCompositor compositor);

// Which LayerShellQt and what it makes a layer surface, in words.
const char *layer_shell_kind();

// Whether the clock runs as a layer surface.
bool layer_shell_in_use();

// Whether the program's other windows (menus, the About window) are layer surfaces too.
bool other_windows_are_layer_surfaces();

// Makes `clock` the desktop surface when it is shown: bottom layer, anchored to the top left
// corner of the output holding its place, ignoring panels. It takes no keyboard when it appears,
// and takes it on a click once it is on screen. Where every window is a layer surface, menus open
// as overlay surfaces at their place and other windows in the middle of the output, on top.
void make_layer_surface(QWidget &clock);

// Puts the desktop surface at `place`, in virtual-desktop logical pixels: on the output holding
// that point, at margins from that output's origin.
void place_layer_surface(QWidget &clock, const QPoint &place);
