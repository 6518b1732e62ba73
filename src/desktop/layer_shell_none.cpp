/*
 * Answers the yes-or-no questions with false and leaves the setup calls empty, so callers need no
 * special case in a build without LayerShellQt. Placing falls back to moving the widget.
 */
#include "layer_shell.h"

#include <QMouseEvent>
#include <QWidget>

bool layer_shell_available()
{
    return false;
}

void use_layer_shell(LayerCompositor) {}

const char *layer_shell_kind()
{
    return "no LayerShellQt";
}

bool layer_shell_in_use()
{
    return false;
}

bool other_windows_are_layer_surfaces()
{
    return false;
}

// Without LayerShellQt the clock is never a layer surface, and none of this is made.

DesktopSurface::DesktopSurface(QWidget &clock) : clock(clock), compositor(LayerCompositor::Other) {}

DesktopSurface::~DesktopSurface() = default;

void DesktopSurface::place(const QPoint &place)
{
    clock.move(place);
}

QPoint DesktopSurface::pointer_place(const QMouseEvent *event)
{
    // With the frame's corner at (100, 50), an event at (5, 7) gives (105, 57).
    return clock.frameGeometry().topLeft() + event->pos();
}

void DesktopSurface::take_in_other_window(QWidget &) {}

bool DesktopSurface::eventFilter(QObject *, QEvent *)
{
    return false;
}
