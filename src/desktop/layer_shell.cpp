#include "layer_shell.h"

#include <LayerShellQt/Shell>
#include <LayerShellQt/Window>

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

namespace {

using Surface = LayerShellQt::Window;

constexpr const char *desktop_surface_property = "orlune_desktop_surface";

QScreen *screen_holding(const QPoint &place)
{
    if (QScreen *screen = QGuiApplication::screenAt(place))
        return screen;
    return QGuiApplication::primaryScreen();
}

// Top-left anchors with margins that put the surface's corner at `place`. The exclusive zone -1
// keeps panels from shifting it, so the margins mean the same as coordinates on X11.
void anchor_at(Surface &surface, const QPoint &place)
{
    const QPoint margin = place - surface.desiredOutput()->geometry().topLeft();
    surface.setAnchors(Surface::Anchors(Surface::AnchorTop | Surface::AnchorLeft));
    surface.setMargins(QMargins(margin.x(), margin.y(), 0, 0));
    surface.setExclusiveZone(-1);
}

// Gives each window its layer-shell role just before the compositor learns of it.
void give_role(QWidget &widget)
{
    Surface *surface = Surface::get(widget.windowHandle());
    if (widget.property(desktop_surface_property).toBool()) {
        surface->setLayer(Surface::LayerBottom);
        surface->setDesiredOutput(screen_holding(widget.pos()));
        anchor_at(*surface, widget.pos());
        // On demand, so the menu key still reaches the clock after a click.
        surface->setKeyboardInteractivity(Surface::KeyboardInteractivityOnDemand);
        surface->setScope(QStringLiteral("orlune"));
    } else if (widget.windowType() == Qt::Popup || widget.windowType() == Qt::ToolTip) {
        // Menus open where the toolkit placed them, above everything.
        surface->setLayer(Surface::LayerOverlay);
        surface->setDesiredOutput(screen_holding(widget.pos()));
        anchor_at(*surface, widget.pos());
        surface->setKeyboardInteractivity(widget.windowType() == Qt::Popup
                                              ? Surface::KeyboardInteractivityExclusive
                                              : Surface::KeyboardInteractivityNone);
    } else {
        // The About window: in the middle of the clock's output, above other windows.
        surface->setLayer(Surface::LayerTop);
        surface->setDesiredOutput(screen_holding(widget.geometry().center()));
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
        // A widget's Show event comes after its platform window exists and before the window
        // is shown, which is when the layer surface is made.
        if (event->type() == QEvent::Show && object->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(object);
            if (widget->isWindow() && widget->windowHandle() != nullptr)
                give_role(*widget);
        } else if (event->type() == QEvent::MouseButtonRelease
                   && object->property(desktop_surface_property).toBool()) {
            // A drag that ended on another output moves the surface there.
            auto *clock = static_cast<QWidget *>(object);
            QTimer::singleShot(0, clock, [clock] { place_layer_surface(*clock, clock->pos()); });
        }
        return false;
    }
};

} // namespace

bool layer_shell_available()
{
    QStringList folders
        = qEnvironmentVariable("QT_PLUGIN_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    folders << QLibraryInfo::location(QLibraryInfo::PluginsPath);
    for (const QString &folder : folders) {
        if (QFileInfo::exists(folder
                              + QStringLiteral("/wayland-shell-integration/liblayer-shell.so")))
            return true;
    }
    return false;
}

void use_layer_shell()
{
    LayerShellQt::Shell::useLayerShell();
    // The program places its layer surfaces itself, so the toolkit may keep their positions
    // instead of pinning every window to its output's corner; pointer and menu positions on
    // the desktop then come out right.
    qputenv("QT_WAYLAND_DISABLE_FIXED_POSITIONS", "1");
}

bool layer_shell_in_use()
{
    return QGuiApplication::platformName() == QLatin1String("wayland")
           && qgetenv("QT_WAYLAND_SHELL_INTEGRATION") == "layer-shell";
}

void make_layer_surface(QWidget &clock)
{
    static SurfaceRoles *roles = nullptr;
    if (roles == nullptr) {
        roles = new SurfaceRoles(qApp);
        qApp->installEventFilter(roles);
    }
    clock.setProperty(desktop_surface_property, true);
}

void place_layer_surface(QWidget &clock, const QPoint &place)
{
    clock.move(place);
    QWindow *window = clock.windowHandle();
    if (window == nullptr || !clock.isVisible())
        return;
    Surface *surface = Surface::get(window);
    if (surface->desiredOutput() != screen_holding(place)
        && QGuiApplication::mouseButtons() == Qt::NoButton) {
        // A layer surface keeps the output it was made on; showing it anew makes it on the other.
        // Not while a button is held, as that would end the drag: its release comes back here.
        clock.hide();
        clock.show();
        return;
    }
    anchor_at(*surface, place);
    // The margins take effect with the surface's next commit.
    clock.update();
}
