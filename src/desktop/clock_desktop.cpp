#include "clock_desktop.h"

#include "layer_shell.h"
#include "x11_desktop.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

// Puts the menu's corner at a point of the clock, on the popup's own showing: the toolkit reads
// the popup's anchor from its window when it makes the popup, just after this Show event.
class MenuAnchor : public QObject
{
public:
    MenuAnchor(QWidget &menu, const QPoint &place) : QObject(&menu), place(place)
    {
        menu.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        QWindow *window = event->type() == QEvent::Show
                              ? static_cast<QWidget *>(watched)->windowHandle()
                              : nullptr;
        if (window != nullptr) {
            // The corner of the menu at the top left of a one-pixel rectangle at the place,
            // the menu growing right and down from it (or flipped by the compositor where it
            // doesn't fit).
            window->setProperty("_q_waylandPopupAnchorRect", QRect(place, QSize(1, 1)));
            window->setProperty("_q_waylandPopupAnchor",
                                QVariant::fromValue(Qt::Edges(Qt::TopEdge | Qt::LeftEdge)));
            window->setProperty("_q_waylandPopupGravity",
                                QVariant::fromValue(Qt::Edges(Qt::BottomEdge | Qt::RightEdge)));
        }
        return false;
    }

private:
    QPoint place;
};

} // namespace

ClockPlatform clock_platform()
{
    if (layer_shell_in_use())
        return ClockPlatform::LayerSurface;
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return ClockPlatform::WaylandWindow;
    return ClockPlatform::Window;
}

QString platform_description()
{
    switch (clock_platform()) {
    case ClockPlatform::LayerSurface:
        return QStringLiteral("on Wayland, as a layer surface on the desktop (%1)")
            .arg(QLatin1String(layer_shell_kind()));
    case ClockPlatform::WaylandWindow:
        return QStringLiteral("on Wayland, as a plain window that the compositor places");
    case ClockPlatform::Window:
        break;
    }
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return QStringLiteral("on the %1 platform").arg(QGuiApplication::platformName());
    if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
        return QStringLiteral("on X11 through XWayland, as a desktop widget");
    return QStringLiteral("on X11, as a desktop widget");
}

ClockDesktop::ClockDesktop(QWidget &clock)
    : clock(clock), surface(clock_platform() == ClockPlatform::LayerSurface
                                ? std::make_unique<DesktopSurface>(clock)
                                : nullptr)
{}

ClockDesktop::~ClockDesktop() = default;

void ClockDesktop::place(const QPoint &place)
{
    switch (clock_platform()) {
    case ClockPlatform::Window:
        clock.move(place);
        break;
    case ClockPlatform::LayerSurface:
        if (surface != nullptr)
            surface->place(place);
        break;
    case ClockPlatform::WaylandWindow:
        break;
    }
}

QPoint ClockDesktop::pointer_place(const QMouseEvent *event)
{
    if (surface != nullptr)
        return surface->pointer_place(event);
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return event->globalPosition().toPoint();
#else
    return event->globalPos();
#endif
}

void ClockDesktop::anchor_menu(QWidget &menu, const QPoint &place)
{
    // Only Wayland's popups are placed against their parent; elsewhere (on X11, and where every
    // window of the program is a layer surface) the menu places itself. On X11 it needs no parent.
    if (clock_platform() == ClockPlatform::Window) {
        untie_x11_popup(menu);
        return;
    }
    if (other_windows_are_layer_surfaces()) {
        if (surface != nullptr)
            surface->take_in_other_window(menu);
        return;
    }
    new MenuAnchor(menu, place);
}

void ClockDesktop::prepare_dialog(QWidget &window)
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return;
    if (!other_windows_are_layer_surfaces())
        window.setFixedSize(window.size().expandedTo(window.minimumSizeHint()));
    else if (surface != nullptr)
        surface->take_in_other_window(window);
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

bool drag_by_compositor(QWidget &clock)
{
    return clock_platform() == ClockPlatform::WaylandWindow && clock.windowHandle() != nullptr
           && clock.windowHandle()->startSystemMove();
}

void take_screen_scale(QWidget &clock)
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Qt 5 gives a Wayland window the scale of its output when it makes its platform window, and
    // keeps it when the output's scale changes, even through a new surface: the face was drawn
    // for the old scale and stretched by the compositor. A platform window made anew takes the
    // new one.
    QWindow *window = clock.windowHandle();
    if (window != nullptr && clock.isVisible() && window->screen() != nullptr
        && QGuiApplication::platformName().startsWith(QLatin1String("wayland"))
        && window->screen()->devicePixelRatio() != window->devicePixelRatio()) {
        clock.hide();
        window->destroy();
        clock.show();
    }
#else
    // Qt 6 follows the output's scale itself.
    Q_UNUSED(clock);
#endif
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
