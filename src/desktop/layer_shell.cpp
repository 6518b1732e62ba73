#include "layer_shell.h"

#include "kwin_show_desktop.h"
#include "pointer_travel.h"

#include <LayerShellQt/Shell>
#include <LayerShellQt/Window>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <optional>

namespace {

using Surface = LayerShellQt::Window;

constexpr const char *desktop_surface_property = "orlune_desktop_surface";
constexpr const char *keyboard_on_demand_property = "orlune_keyboard_on_demand";

bool on_kwin = false;
constexpr const char *above_desktop_property = "orlune_above_desktop";

// LayerShellQt's major version is its Qt's. The two differ in how windows become layer surfaces,
// and this is the one place that says how.
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
// LayerShellQt 6 makes single windows layer surfaces. Only the clock is one: its menus are popups
// of it, and the About window is an ordinary window with a title bar.
constexpr bool every_window_a_layer_surface = false;

bool layer_shell_chosen = false;

void choose_layer_shell()
{
    layer_shell_chosen = true;
}

bool layer_shell_chosen_for_process()
{
    return layer_shell_chosen;
}

// The output is the window's screen when the surface is made.
void set_output(Surface &, QWindow &window, QScreen *screen)
{
    window.setScreen(screen);
}

// KWin 6 takes a new layer with the surface's next picture. Making the surface anew would end
// Show Desktop there, as a new window does.
void change_layer(QWidget &clock);
#else
// LayerShellQt 5.27 makes every window of the process a layer surface: the clock on the bottom
// layer, menus on the overlay layer at their place, and other windows in the middle of the
// output, on top and without a title bar.
constexpr bool every_window_a_layer_surface = true;

void choose_layer_shell()
{
    LayerShellQt::Shell::useLayerShell();
}

bool layer_shell_chosen_for_process()
{
    return qgetenv("QT_WAYLAND_SHELL_INTEGRATION") == "layer-shell";
}

void set_output(Surface &surface, QWindow &, QScreen *screen)
{
    surface.setDesiredOutput(screen);
}

// KWin 5.27 takes a surface's layer only when it makes the surface.
void change_layer(QWidget &clock)
{
    clock.hide();
    clock.show();
}
#endif

// The output a surface was made on. It stays there, while the toolkit's idea of the window's
// screen follows the place the program gives it.
constexpr const char *output_property = "orlune_output";

QScreen *output(const QWindow &window)
{
    const QString name = window.property(output_property).toString();
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen->name() == name)
            return screen;
    }
    return nullptr;
}

void put_on_output(Surface &surface, QWindow &window, QScreen *screen)
{
    set_output(surface, window, screen);
    window.setProperty(output_property, screen != nullptr ? screen->name() : QString());
}

QScreen *screen_holding(const QPoint &place)
{
    if (QScreen *screen = QGuiApplication::screenAt(place))
        return screen;
    return QGuiApplication::primaryScreen();
}

// Top-left anchors with margins that put the surface's corner at `place`. The exclusive zone -1
// keeps panels from shifting it, so the margins mean the same as coordinates on X11.
void anchor_at(Surface &surface, const QWindow &window, const QPoint &place)
{
    const QScreen *screen = output(window);
    const QPoint margin = place - (screen != nullptr ? screen->geometry().topLeft() : QPoint());
    surface.setAnchors(Surface::Anchors(Surface::AnchorTop | Surface::AnchorLeft));
    surface.setMargins(QMargins(margin.x(), margin.y(), 0, 0));
    surface.setExclusiveZone(-1);
}

Surface::Layer desktop_layer(const QWidget &clock)
{
    // Above the desktop window while KWin's Show Desktop raises it over every window.
    return clock.property(above_desktop_property).toBool() ? Surface::LayerTop
                                                           : Surface::LayerBottom;
}

// A click gives the clock the keyboard once its first picture is on screen, except while it is
// above the desktop window: KWin activates a surface of the top layer that comes to accept the
// keyboard, and an activated window ends Show Desktop.
Surface::KeyboardInteractivity desktop_keyboard(const QWidget &clock)
{
    return clock.property(keyboard_on_demand_property).toBool()
                   && !clock.property(above_desktop_property).toBool()
               ? Surface::KeyboardInteractivityOnDemand
               : Surface::KeyboardInteractivityNone;
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
void change_layer(QWidget &clock)
{
    QWindow *window = clock.windowHandle();
    if (Surface *surface = window != nullptr ? Surface::get(window) : nullptr) {
        surface->setLayer(desktop_layer(clock));
        surface->setKeyboardInteractivity(desktop_keyboard(clock));
        clock.repaint();
    }
}
#endif

void make_desktop_surface(QWidget &clock)
{
    QWindow &window = *clock.windowHandle();
    Surface *surface = Surface::get(&window);
    if (surface == nullptr)
        return;
    surface->setLayer(desktop_layer(clock));
    put_on_output(*surface, window, screen_holding(clock.pos()));
    anchor_at(*surface, window, clock.pos());
    surface_placed(clock.pos(), true);
    // No keyboard when it appears: KWin would give it to a surface that may take it, away from
    // what the user is typing. Once the first picture is on screen, a click gives it the keyboard,
    // so that the menu key reaches the clock.
    surface->setKeyboardInteractivity(Surface::KeyboardInteractivityNone);
    clock.setProperty(keyboard_on_demand_property, false);
    // Not "desktop": KWin would stack a surface of that name with the desktop window, which a
    // click on the wallpaper raises over it.
    surface->setScope(QStringLiteral("orlune"));
}

// The output the clock's surface is on, if there is a clock on one.
std::optional<QScreen *> clock_output()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        QWindow *window = widget->windowHandle();
        if (widget->property(desktop_surface_property).toBool() && window != nullptr) {
            if (QScreen *screen = output(*window))
                return screen;
        }
    }
    return std::nullopt;
}

// The windows besides the clock, where every window is a layer surface.
void make_other_surface(QWidget &widget)
{
    QWindow &window = *widget.windowHandle();
    Surface *surface = Surface::get(&window);
    if (surface == nullptr)
        return;
    if (widget.windowType() == Qt::Popup || widget.windowType() == Qt::ToolTip) {
        // Menus open where the toolkit placed them, above everything.
        surface->setLayer(Surface::LayerOverlay);
        put_on_output(*surface, window, screen_holding(widget.pos()));
        anchor_at(*surface, window, widget.pos());
        surface->setKeyboardInteractivity(widget.windowType() == Qt::Popup
                                              ? Surface::KeyboardInteractivityExclusive
                                              : Surface::KeyboardInteractivityNone);
    } else {
        // The About window: in the middle of the clock's output, above other windows. The
        // toolkit places a window without a parent on the primary screen, whatever the clock's.
        surface->setLayer(Surface::LayerTop);
        put_on_output(*surface, window,
                      clock_output().value_or(screen_holding(widget.geometry().center())));
        surface->setAnchors({});
        surface->setKeyboardInteractivity(Surface::KeyboardInteractivityOnDemand);
    }
}

class SurfaceRoles : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (!object->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(object);
        const bool clock = widget->property(desktop_surface_property).toBool();
        switch (event->type()) {
        case QEvent::Show:
            // A widget's Show event comes after its platform window exists and before the window
            // is shown, which is when the layer surface is made.
            if (!widget->isWindow() || widget->windowHandle() == nullptr)
                break;
            if (clock)
                make_desktop_surface(*widget);
            else if (every_window_a_layer_surface)
                make_other_surface(*widget);
            break;
        case QEvent::Paint:
            // The first picture is committed at the end of this paint; from then on a click may
            // give the clock the keyboard. The wish takes effect with a commit, and the next
            // tick's may be a second away: a click before it would give the keyboard to nothing.
            if (clock && !widget->property(keyboard_on_demand_property).toBool()) {
                widget->setProperty(keyboard_on_demand_property, true);
                QTimer::singleShot(0, widget, [widget] {
                    QWindow *window = widget->windowHandle();
                    if (Surface *surface = window != nullptr ? Surface::get(window) : nullptr) {
                        surface->setKeyboardInteractivity(desktop_keyboard(*widget));
                        widget->repaint();
                    }
                });
            }
            break;
        case QEvent::Enter:
            if (clock)
                pointer_entered(widget->pos());
            break;
        case QEvent::MouseButtonRelease:
            // A drag that ended on another output moves the surface there.
            if (clock)
                QTimer::singleShot(0, widget,
                                   [widget] { place_layer_surface(*widget, widget->pos()); });
            break;
        default:
            break;
        }
        return false;
    }
};

} // namespace

const char *layer_shell_kind()
{
    return every_window_a_layer_surface ? "LayerShellQt 5, every window of the program"
                                        : "LayerShellQt 6, the clock alone";
}

bool layer_shell_available()
{
    QStringList folders
        = qEnvironmentVariable("QT_PLUGIN_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath);
#else
    folders << QLibraryInfo::location(QLibraryInfo::PluginsPath);
#endif
    for (const QString &folder : folders) {
        if (QFileInfo::exists(folder
                              + QStringLiteral("/wayland-shell-integration/liblayer-shell.so")))
            return true;
    }
    return false;
}

void use_layer_shell(LayerCompositor compositor)
{
    on_kwin = compositor == LayerCompositor::KWin;
    choose_layer_shell();
    // The program places its layer surfaces itself, so the toolkit may keep their positions
    // instead of pinning every window to its output's corner; pointer and menu positions on
    // the desktop then come out right.
    qputenv("QT_WAYLAND_DISABLE_FIXED_POSITIONS", "1");
}

bool layer_shell_in_use()
{
    return QGuiApplication::platformName() == QLatin1String("wayland")
           && layer_shell_chosen_for_process();
}

bool other_windows_are_layer_surfaces()
{
    return every_window_a_layer_surface && layer_shell_in_use();
}

void make_layer_surface(QWidget &clock)
{
    static SurfaceRoles *roles = nullptr;
    if (roles == nullptr) {
        roles = new SurfaceRoles(qApp);
        qApp->installEventFilter(roles);
    }
    clock.setProperty(desktop_surface_property, true);
    if (on_kwin) {
        new ShowDesktopWatch(&clock, [&clock](bool showing) {
            if (clock.property(above_desktop_property).toBool() == showing || !clock.isVisible())
                return;
            clock.setProperty(above_desktop_property, showing);
            change_layer(clock);
        });
    }
}

void place_layer_surface(QWidget &clock, const QPoint &place)
{
    clock.move(place);
    QWindow *window = clock.windowHandle();
    if (window == nullptr || !clock.isVisible())
        return;
    Surface *surface = Surface::get(window);
    if (surface == nullptr)
        return;
    if (output(*window) != screen_holding(place)
        && QGuiApplication::mouseButtons() == Qt::NoButton) {
        // A layer surface keeps the output it was made on; showing it anew makes it on the other.
        // Not while a button is held, as that would end the drag: its release comes back here.
        clock.hide();
        clock.show();
        return;
    }
    anchor_at(*surface, *window, place);
    // The margins take effect with the surface's next commit: made now, so that the program
    // knows from which of the compositor's pointer events on the surface stands there.
    clock.repaint();
    surface_placed(place, false);
}
