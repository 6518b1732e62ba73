/*
 * Chooses one of three ways to place the clock, anew at each call, from the platform in use. A
 * window is moved and read directly, and a layer surface goes through its own calls. Where the
 * compositor alone places windows, moves do nothing, no place is reported and a drag is handed
 * over.
 */
#include "clock_place.h"

#include "layer_shell.h"
#include "x11_desktop.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace {

enum class Placement { Window, LayerSurface, Compositor };

Placement placement()
{
    // Tested before the platform name: a layer surface runs on Wayland too and would otherwise
    // count as the compositor's case.
    if (layer_shell_in_use())
        return Placement::LayerSurface;
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return Placement::Compositor;
    return Placement::Window;
}

} // namespace

void prepare_clock_place(QWidget &clock)
{
    if (placement() == Placement::LayerSurface)
        make_layer_surface(clock);
}

void place_clock(QWidget &clock, const QPoint &place)
{
    switch (placement()) {
    case Placement::Window:
        clock.move(place);
        break;
    case Placement::LayerSurface:
        place_layer_surface(clock, place);
        break;
    case Placement::Compositor:
        break;
    }
}

std::optional<QPoint> clock_place(const QWidget &clock)
{
    if (placement() == Placement::Compositor)
        return std::nullopt;
    // Just after the start a window manager may move its frame into place without telling: Qt
    // then still holds the frame's first corner, often (0, 0), while the X server knows better.
    const QPoint believed = clock.frameGeometry().topLeft();
    // An origin of (300, 200), with the client area at (5, 25) and the frame at (0, 0), gives
    // (295, 175).
    if (const std::optional<QPoint> origin = window_origin_on_screen(&clock))
        return *origin - (clock.geometry().topLeft() - believed);
    return believed;
}

QPoint pointer_place(QWidget &clock, const QMouseEvent *event)
{
    if (placement() != Placement::LayerSurface) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
        return event->globalPosition().toPoint();
#else
        return event->globalPos();
#endif
    }
    static const char *press_place = "orlune_press_place";
    if (event->type() == QEvent::MouseButtonPress)
        clock.setProperty(press_place, clock.frameGeometry().topLeft());
    // A surface at (100, 50) when pressed and an event at (30, 10) give (130, 60); before any
    // press the unset property counts as (0, 0).
    return clock.property(press_place).toPoint() + event->pos();
}

bool drag_by_compositor(QWidget &clock)
{
    return placement() == Placement::Compositor && clock.windowHandle() != nullptr
           && clock.windowHandle()->startSystemMove();
}
