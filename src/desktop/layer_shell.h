#pragma once

#include "pointer_travel.h"
#include "surface_wishes.h"

#include <QObject>
#include <QPoint>
#include <QString>

#include <atomic>
#include <memory>

class QMouseEvent;
class QScreen;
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

// The clock's layer surface, from the clock's first showing to its end: the output it is on, what
// it has asked of the compositor, and the program's own pointer, which follows its drags. Made
// before the clock is first shown, while layer_shell_in_use(); it watches the clock's own events.
class DesktopSurface : public QObject
{
public:
    // Makes `clock` the desktop surface when it is shown: bottom layer, anchored to the top left
    // corner of the output holding its place, ignoring panels. It takes no keyboard when it
    // appears, and takes it on a click once it is on screen.
    explicit DesktopSurface(QWidget &clock);
    ~DesktopSurface() override;

    // Puts the surface at `place`, in virtual-desktop logical pixels: on the output holding that
    // point, at margins from that output's origin.
    void place(const QPoint &place);

    // Where the pointer of a mouse event on the clock is on the desktop: the place at the press
    // and the pointer's motion since, where the compositor tells it.
    QPoint pointer_place(const QMouseEvent *event);

    // Where every window is a layer surface, `window` (a menu with its submenus, the About
    // window) becomes one when it is shown: menus as overlay surfaces at their place, other
    // windows in the middle of the clock's output, on top.
    void take_in_other_window(QWidget &window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void make_surface();
    void make_other_surface(QWidget &widget);
    void change_layer();
    // The program's pointer, made where there is none on the toolkit's connection of now.
    // True where it is made now.
    bool look_for_pointer();
    QScreen *output() const;

    QWidget &clock;
    const LayerCompositor compositor;
    SurfaceWishes wishes;
    // The output the surface was made on. It stays there, while the toolkit's idea of the
    // window's screen follows the place the program gives it.
    QString output_name;
    // The clock's corner at the last press, for counting where the program has no pointer.
    QPoint press_place;
    std::unique_ptr<PointerFollower> pointer;
    // Cleared when the toolkit connects anew: the pointer is looked for on the new connection.
    std::atomic<bool> looked_for_pointer{false};
};
