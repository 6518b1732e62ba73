#include "layer_shell.h"

#include "display_end.h"
#include "kwin_show_desktop.h"

#include <LayerShellQt/Shell>
#include <LayerShellQt/Window>

#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <optional>
#include <utility>

namespace {

using Surface = LayerShellQt::Window;

// What a drag on a layer surface is made of, for finding where one ends up wrong:
// QT_LOGGING_RULES=orlune.drag.debug=true.
Q_LOGGING_CATEGORY(drag_log, "orlune.drag", QtInfoMsg)

// The compositor the process chose the layer shell for, before the toolkit started.
std::optional<LayerCompositor> chosen_compositor;

// LayerShellQt's major version is its Qt's. The two differ in how windows become layer surfaces,
// and this is the one place that says how.
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
// LayerShellQt 6 makes single windows layer surfaces. Only the clock is one: its menus are popups
// of it, and the About window is an ordinary window with a title bar.
constexpr bool every_window_a_layer_surface = false;

void choose_layer_shell() {}

bool layer_shell_chosen_for_process()
{
    return chosen_compositor.has_value();
}

// The output is the window's screen when the surface is made.
void set_output(Surface &, QWindow &window, QScreen *screen)
{
    window.setScreen(screen);
}

// KWin 6 takes a new layer with the surface's next picture. Making the surface anew would end
// Show Desktop there, as a new window does.
constexpr bool layer_changes_with_a_picture = true;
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
constexpr bool layer_changes_with_a_picture = false;
#endif

QScreen *screen_named(const QString &name)
{
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen->name() == name)
            return screen;
    }
    return nullptr;
}

QScreen *screen_holding(const QPoint &place)
{
    if (QScreen *screen = QGuiApplication::screenAt(place))
        return screen;
    return QGuiApplication::primaryScreen();
}

// Top-left anchors with margins that put the surface's corner at `place` on `screen`. The
// exclusive zone -1 keeps panels from shifting it, so the margins mean the same as coordinates on
// X11.
void anchor_at(Surface &surface, const QScreen *screen, const QPoint &place)
{
    const QPoint margin = place - (screen != nullptr ? screen->geometry().topLeft() : QPoint());
    surface.setAnchors(Surface::Anchors(Surface::AnchorTop | Surface::AnchorLeft));
    surface.setMargins(QMargins(margin.x(), margin.y(), 0, 0));
    surface.setExclusiveZone(-1);
}

Surface::Layer layer_of(const SurfaceWishes &wishes)
{
    return wishes.layer() == SurfaceWishes::Layer::Top ? Surface::LayerTop : Surface::LayerBottom;
}

Surface::KeyboardInteractivity keyboard_of(const SurfaceWishes &wishes)
{
    return wishes.keyboard() == SurfaceWishes::Keyboard::OnDemand
               ? Surface::KeyboardInteractivityOnDemand
               : Surface::KeyboardInteractivityNone;
}

Surface *surface_of(const QWidget &widget)
{
    QWindow *window = widget.windowHandle();
    return window != nullptr ? Surface::get(window) : nullptr;
}

// Makes a window of the program besides the clock a layer surface at its showing, where every
// window is one.
class OtherSurface : public QObject
{
public:
    OtherSurface(QWidget &window, std::function<void(QWidget &)> make)
        : QObject(&window), make(std::move(make))
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A widget's Show event comes after its platform window exists and before the window
        // is shown, which is when the layer surface is made.
        auto *widget = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::Show && widget->windowHandle() != nullptr)
            make(*widget);
        return false;
    }

private:
    std::function<void(QWidget &)> make;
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
    chosen_compositor = compositor;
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

DesktopSurface::DesktopSurface(QWidget &clock)
    : clock(clock), compositor(chosen_compositor.value_or(LayerCompositor::Other))
{
    clock.installEventFilter(this);
    look_for_pointer();
    // Qt lets go of a broken connection's objects only when it reconnects: the pointer's go at
    // once, and the pointer is made anew on the new connection.
    before_reconnect([this] {
        if (pointer != nullptr)
            pointer->let_go();
        looked_for_pointer = false;
    });
    if (compositor == LayerCompositor::KWin) {
        new ShowDesktopWatch(this, [this](bool showing) {
            if (this->clock.isVisible() && wishes.show_desktop(showing))
                change_layer();
        });
    }
}

DesktopSurface::~DesktopSurface()
{
    before_reconnect({});
}

bool DesktopSurface::look_for_pointer()
{
    if (looked_for_pointer && (pointer == nullptr || pointer->following()))
        return false;
    looked_for_pointer = true;
    pointer
        = PointerFollower::make(compositor == LayerCompositor::KWin ? EmptyFrame::StillOnDesktop
                                                                    : EmptyFrame::StillInSurface);
    return pointer != nullptr;
}

QScreen *DesktopSurface::output() const
{
    return screen_named(output_name);
}

void DesktopSurface::make_surface()
{
    QWindow &window = *clock.windowHandle();
    Surface *surface = Surface::get(&window);
    if (surface == nullptr)
        return;
    wishes.made();
    surface->setLayer(layer_of(wishes));
    QScreen *screen = screen_holding(clock.pos());
    set_output(*surface, window, screen);
    output_name = screen != nullptr ? screen->name() : QString();
    anchor_at(*surface, screen, clock.pos());
    // A surface made on a new connection brings the program's pointer back.
    look_for_pointer();
    if (pointer != nullptr)
        pointer->surface_placed(clock.pos(), true);
    surface->setKeyboardInteractivity(keyboard_of(wishes));
    // Not "desktop": KWin would stack a surface of that name with the desktop window, which a
    // click on the wallpaper raises over it.
    surface->setScope(QStringLiteral("orlune"));
}

void DesktopSurface::change_layer()
{
    if (!layer_changes_with_a_picture) {
        clock.hide();
        clock.show();
        return;
    }
    if (Surface *surface = surface_of(clock)) {
        surface->setLayer(layer_of(wishes));
        surface->setKeyboardInteractivity(keyboard_of(wishes));
        clock.repaint();
    }
}

bool DesktopSurface::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
        // The clock's Show event comes after its platform window exists and before the window is
        // shown, which is when the layer surface is made.
        if (clock.windowHandle() != nullptr)
            make_surface();
        break;
    case QEvent::Paint:
        // The first picture is committed at the end of this paint; from then on a click may give
        // the clock the keyboard. The wish takes effect with a commit, and the next tick's may be
        // a second away: a click before it would give the keyboard to nothing.
        if (wishes.first_picture()) {
            QTimer::singleShot(0, this, [this] {
                if (Surface *surface = surface_of(clock)) {
                    surface->setKeyboardInteractivity(keyboard_of(wishes));
                    clock.repaint();
                }
            });
        }
        break;
    case QEvent::Enter:
        // After a new connection the program's pointer is made again here, before a press can
        // come.
        if (look_for_pointer())
            pointer->surface_placed(clock.pos(), true);
        break;
    case QEvent::MouseButtonRelease:
        // A drag that ended on another output moves the surface there.
        QTimer::singleShot(0, this, [this] { place(clock.pos()); });
        break;
    default:
        break;
    }
    return false;
}

void DesktopSurface::place(const QPoint &place)
{
    clock.move(place);
    Surface *surface = clock.isVisible() ? surface_of(clock) : nullptr;
    if (surface == nullptr)
        return;
    QScreen *screen = output();
    if (screen != screen_holding(place) && QGuiApplication::mouseButtons() == Qt::NoButton) {
        // A layer surface keeps the output it was made on; showing it anew makes it on the other.
        // Not while a button is held, as that would end the drag: its release comes back here.
        clock.hide();
        clock.show();
        return;
    }
    anchor_at(*surface, screen, place);
    // The margins take effect with the surface's next commit: made now, so that the program
    // knows from which of the compositor's pointer events on the surface stands there.
    clock.repaint();
    if (pointer != nullptr)
        pointer->surface_placed(place, false);
}

QPoint DesktopSurface::pointer_place(const QMouseEvent *event)
{
    // While the button is held, sway counts the pointer's position from where the surface stood
    // at the press, KWin from where it stands now, and what "now" is depends on when the
    // compositor took the surface's last move. The program's own pointer tells the press and the
    // motion since in the compositor's order.
    const QPoint in_clock = event->pos();
    if (event->type() == QEvent::MouseButtonPress) {
        press_place = clock.frameGeometry().topLeft();
        const QPoint fallback = press_place + in_clock;
        // After a new connection, made at the first press if no surface has brought it yet.
        look_for_pointer();
        if (pointer != nullptr) {
            if (const std::optional<QPointF> press
                = pointer->start_travel(event->timestamp(), fallback)) {
                qCDebug(drag_log, "press at (%d, %d), on the desktop (%g, %g)", in_clock.x(),
                        in_clock.y(), press->x(), press->y());
                return press->toPoint();
            }
        }
        qCDebug(drag_log, "press at (%d, %d), not seen by the program's pointer", in_clock.x(),
                in_clock.y());
        return fallback;
    }
    if (pointer != nullptr) {
        if (const std::optional<QPointF> now = pointer->travel()) {
            qCDebug(drag_log, "event %d at (%d, %d), on the desktop (%g, %g)", int(event->type()),
                    in_clock.x(), in_clock.y(), now->x(), now->y());
            return now->toPoint();
        }
    }
    qCDebug(drag_log, "event %d at (%d, %d), no pointer of its own", int(event->type()),
            in_clock.x(), in_clock.y());
    // No pointer of the program's own: counted as wlroots counts.
    return press_place + in_clock;
}

void DesktopSurface::take_in_other_window(QWidget &window)
{
    if (!every_window_a_layer_surface)
        return;
    const auto make = [this](QWidget &widget) { make_other_surface(widget); };
    new OtherSurface(window, make);
    for (QWidget *submenu : window.findChildren<QMenu *>())
        new OtherSurface(*submenu, make);
}

// The windows besides the clock, where every window is a layer surface.
void DesktopSurface::make_other_surface(QWidget &widget)
{
    QWindow &window = *widget.windowHandle();
    Surface *surface = Surface::get(&window);
    if (surface == nullptr)
        return;
    if (widget.windowType() == Qt::Popup || widget.windowType() == Qt::ToolTip) {
        // Menus open where the toolkit placed them, above everything.
        surface->setLayer(Surface::LayerOverlay);
        QScreen *screen = screen_holding(widget.pos());
        set_output(*surface, window, screen);
        anchor_at(*surface, screen, widget.pos());
        surface->setKeyboardInteractivity(widget.windowType() == Qt::Popup
                                              ? Surface::KeyboardInteractivityExclusive
                                              : Surface::KeyboardInteractivityNone);
    } else {
        // The About window: in the middle of the clock's output, above other windows. The
        // toolkit places a window without a parent on the primary screen, whatever the clock's.
        surface->setLayer(Surface::LayerTop);
        QScreen *screen = output();
        set_output(*surface, window,
                   screen != nullptr ? screen : screen_holding(widget.geometry().center()));
        surface->setAnchors({});
        surface->setKeyboardInteractivity(Surface::KeyboardInteractivityOnDemand);
    }
}
