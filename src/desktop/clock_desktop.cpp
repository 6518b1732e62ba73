#include "clock_desktop.h"

#include "layer_shell.h"
#include "x11_desktop.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

ClockPlatform clock_platform()
{
    if (layer_shell_in_use())
        return ClockPlatform::LayerSurface;
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return ClockPlatform::WaylandWindow;
    return ClockPlatform::Window;
}

void prepare_clock_place(QWidget &clock)
{
    if (clock_platform() == ClockPlatform::LayerSurface)
        make_layer_surface(clock);
}

void place_clock(QWidget &clock, const QPoint &place)
{
    switch (clock_platform()) {
    case ClockPlatform::Window:
        clock.move(place);
        break;
    case ClockPlatform::LayerSurface:
        place_layer_surface(clock, place);
        break;
    case ClockPlatform::WaylandWindow:
        break;
    }
}

std::optional<QPoint> clock_place(const QWidget &clock)
{
    if (clock_platform() == ClockPlatform::WaylandWindow)
        return std::nullopt;
    return clock.frameGeometry().topLeft();
}

std::optional<QPoint> window_origin_on_screen(const QWidget *window)
{
    return x11_window_origin(window);
}

QPoint pointer_place(QWidget &clock, const QMouseEvent *event)
{
    if (clock_platform() != ClockPlatform::LayerSurface) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
        return event->globalPosition().toPoint();
#else
        return event->globalPos();
#endif
    }
    static const char *press_place = "orlune_press_place";
    if (event->type() == QEvent::MouseButtonPress)
        clock.setProperty(press_place, clock.frameGeometry().topLeft());
    return clock.property(press_place).toPoint() + event->pos();
}

bool drag_by_compositor(QWidget &clock)
{
    return clock_platform() == ClockPlatform::WaylandWindow && clock.windowHandle() != nullptr
           && clock.windowHandle()->startSystemMove();
}

void make_desktop_widget(QWidget *window)
{
    set_x11_desktop_hints(window);
}

void follow_compositing(QWidget *window, const std::function<void(bool running)> &changed)
{
    if (!watch_x11_compositing(window, changed))
        changed(true);
}
