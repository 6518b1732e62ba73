/*
 * Both functions ask the toolkit for its screen list on every call and keep nothing, so their
 * answers follow monitors as they come and go.
 */
#include "screen_placement.h"

#include <QGuiApplication>
#include <QScreen>

int first_monitor_width()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    return screens.isEmpty() ? 0 : screens.first()->geometry().width();
}

bool lies_on_some_screen(const QRect &window)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    // Without any screen there is nothing better to move to.
    if (screens.isEmpty())
        return true;
    for (const QScreen *screen : screens) {
        // Sharing a single pixel is enough.
        if (screen->geometry().intersects(window))
            return true;
    }
    return false;
}
