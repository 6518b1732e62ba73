#include "orlune.h"

#include "app/program_exit.h"
#include "clock_accessible.h"
#include "clock_hands.h"
#include "desktop/clock_desktop.h"
#include "desktop/screen_placement.h"
#include "face_catalogue.h"
#include "face_edge.h"
#include "face_fallback.h"
#include "pixel_runs.h"
#include "tick_schedule.h"

#include <QBackingStore>
#include <QBitmap>
#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <QtMath>

// One line per paint with its wall-clock time, for measuring how well the clock keeps the second:
// QT_LOGGING_RULES="orlune.paint.debug=true".
Q_LOGGING_CATEGORY(paint_log, "orlune.paint", QtInfoMsg)

namespace {

SettingsDocument optional_json(const std::optional<QString> &value)
{
    return value ? SettingsDocument(value->toStdString()) : SettingsDocument();
}

SettingsDocument optional_json(const std::optional<int> &value)
{
    return value ? SettingsDocument(*value) : SettingsDocument();
}

} // namespace

Orlune::Orlune(ProgramState &state, std::optional<int> x, std::optional<int> y,
               const std::optional<QString> &sizek, QWidget *parent)
    : QWidget(parent), end_program(program_exit), state(state),
      // A folder that can't be made was told at start-up.
      settings_fault(settings_folder_problem(state.file_path)), desktop(*this)
{
    // Before anything that tells assistive technology of a change (the title, say): Qt 6.8 makes
    // and keeps the window's accessible interface at the first such event.
    make_clock_accessible();
    if (x && y)
        desktop.place(QPoint(*x, *y));
    setWindowTitle(QStringLiteral("Orlune"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
    setAttribute(Qt::WA_TranslucentBackground);
    // A clock started at login must not take the keyboard from what the user is typing.
    setAttribute(Qt::WA_ShowWithoutActivating);
    make_desktop_widget(this);
    follow_compositing(this, [this](bool running) { set_composited(running); });
    // The native window tells which screen the clock is on, and so which picture is sharp there.
    // Queued: on a change of screen the toolkit first takes the window's size from the native
    // window at the new scale (a 250 pixel dial from 2x becomes 500 pixels at 1x).
    create();
    connect(windowHandle(), &QWindow::screenChanged, this, &Orlune::follow_screen,
            Qt::QueuedConnection);
    // The scale of the screen it stays on may change too, or a compositor may send it to a new
    // surface only after the change of screen: the window then learns it with its next exposure
    // (and, from Qt 6.6 on, an event of its own).
    windowHandle()->installEventFilter(this);
    ChangeClock(state.CLKN, sizek);
    keep_on_screen();

    // A monitor that goes away must not take the clock with it, and one that comes (back) may
    // make its place visible again. Queued: the toolkit's list of screens is settled by then.
    for (QScreen *screen : QGuiApplication::screens())
        watch_screen(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, &Orlune::watch_screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, &Orlune::keep_on_screen,
            Qt::QueuedConnection);
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &Orlune::keep_on_screen,
            Qt::QueuedConnection);

    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, &Orlune::tick);
    timer.start(plan_tick(QDateTime::currentMSecsSinceEpoch(), -1).next_interval_ms);
}

void Orlune::ChangeClock(const std::optional<QString> &clk, const std::optional<QString> &sizek)
{
    state.CLKN = clk;
    state.size = sizek;

    const std::optional<QString> file = clk ? std::optional(resolve_face(*clk, sizek)) : clk;
    face_file_name = file.value_or(QString());
    show_face();
    update();

    update_settings_file([&](SettingsDocument &document) {
        document["cifer"] = optional_json(file);
        document["size"] = optional_json(sizek);
    });
}

void Orlune::SaveCoord()
{
    const std::optional<QPoint> corner = frame_corner();
    if (!corner) {
        // Recording a place the clock can't know would overwrite the one saved before.
        qWarning("Orlune: the compositor doesn't tell the clock where it stands; the saved "
                 "position stays as it was");
        return;
    }
    // Return to place goes to the place the file holds.
    if (!update_settings_file([&](SettingsDocument &document) {
            document["x"] = corner->x();
            document["y"] = corner->y();
        }))
        return;
    state.x = corner->x();
    state.y = corner->y();
    displaced_from.reset();
}

void Orlune::ReturnCoord()
{
    if (state.x && state.y) {
        desktop.place(QPoint(*state.x, *state.y));
        displaced_from.reset();
        keep_on_screen();
    }
}

void Orlune::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint_clock(painter, tick_angles ? *tick_angles : hand_angles(now()));
}

void Orlune::paint_clock(QPainter &painter, const HandAngles &angles, const QRegion &region)
{
    qCDebug(paint_log, "%lld", QDateTime::currentMSecsSinceEpoch());
    put_face(painter, region);

    const QPoint center(width() / 2, height() / 2);
    painted_angles = angles;

    // The second hand lies inside a tick's region, which is made from its places: drawn without
    // the region as a clip, it gives the same pixels for less of the raster engine's work.
    painter.setClipping(false);
    painter.setPen(QPen(Qt::red, 2, Qt::SolidLine, Qt::RoundCap));
    draw_hand(painter, center, angles.second, state.sec_s);

    elcoor = QPoint(width() / 2 - 1, height() / 2 - 1);
    put_minute_layer(painter, center, angles, region);
}

void Orlune::put_face(QPainter &painter, const QRegion &region)
{
    // Where the picture doesn't match the screen's pixels (150 %, or a missing sharp picture) it
    // is scaled smoothly instead of in blocks.
    const qreal ratio = painter.device()->devicePixelRatioF();
    const bool scaled = clock_face.devicePixelRatio() != ratio;
    painter.setRenderHint(QPainter::SmoothPixmapTransform, scaled);
    // The face is the bottom layer: its pixels replace what the buffer held. Qt 6 doesn't clear a
    // buffer it has just made, taking it for a fresh one, although it may hold an older buffer's
    // pixels; the face's translucent edge, put over them, came out more opaque than a clock
    // started there shows it. A copy is also less work than a blend.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (region.rectCount() > 1 && !scaled && ratio == qFloor(ratio)) {
        // Through a clip of several rectangles Qt 6 blends a picture line by line, and from
        // about 96 lines on it hands the lines to its thread pool and waits: a tick's band under
        // the second hand woke a pool thread every second. A piece at a time, unclipped, it
        // copies the rows itself. At a whole scale the pieces stay apart on the device, so every
        // pixel is still painted once.
        for (const QRect &piece : region)
            painter.drawPixmap(piece, clock_face,
                               QRect(piece.topLeft() * ratio, piece.size() * ratio));
    } else {
        if (!region.isEmpty())
            painter.setClipRegion(region);
        painter.drawPixmap(0, 0, clock_face);
    }
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
}

void Orlune::put_minute_layer(QPainter &painter, const QPoint &center, const HandAngles &angles,
                              const QRegion &region)
{
    // The scale of what is painted on: the window's back buffer, or a picture of it.
    const qreal ratio = painter.paintEngine()->paintDevice()->devicePixelRatioF();
    if (ratio != qFloor(ratio)) {
        // At a fractional scale the shape's corner would fall between device pixels and its
        // strokes a pixel off; the hands are drawn directly then.
        if (!region.isEmpty())
            painter.setClipRegion(region);
        draw_minute_layer(painter, center, angles);
        return;
    }
    const std::vector<qreal> shows{angles.hour,        angles.minute,     ratio,
                                   qreal(center.x()),  qreal(center.y()), qreal(state.hour_s),
                                   qreal(state.min_s), qreal(state.bh),   qreal(state.mh),
                                   qreal(state.cel)};
    if (shows != minute_layer_shows) {
        minute_layer_shows = shows;
        const QRect at = minute_layer_rect(center, angles, state);
        QImage layer(at.size() * ratio, QImage::Format_Alpha8);
        layer.setDevicePixelRatio(ratio);
        layer.fill(Qt::transparent);
        {
            QPainter on_layer(&layer);
            on_layer.translate(-at.topLeft());
            draw_minute_layer(on_layer, center, angles);
        }
        minute_shape = covered_pixels(layer, at.topLeft() * ratio);
    }
    // Put on as a picture through a tick's clip of several rectangles, Qt 6 blended the hands line
    // by line and, from about 96 lines on, on its thread pool while the clock waited. Their rows
    // under the tick's region, filled one by one, keep the work here, need no clip to be made,
    // and are the same plain fill that clears the region before a paint.
    const QRegion rows
        = region.isEmpty()
              ? minute_shape
              : runs_within(minute_shape, QTransform::fromScale(ratio, ratio).map(region));
    if (rows.isEmpty())
        return;
    painter.save();
    painter.scale(1 / ratio, 1 / ratio);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRects(rows.begin(), rows.rectCount());
    painter.restore();
}

void Orlune::draw_minute_layer(QPainter &painter, const QPoint &center, const HandAngles &angles)
{
    painter.setPen(QPen(Qt::black, state.bh, Qt::SolidLine, Qt::RoundCap));
    draw_hand(painter, center, angles.hour, state.hour_s);
    painter.setPen(QPen(Qt::black, state.mh, Qt::SolidLine, Qt::RoundCap));
    draw_hand(painter, center, angles.minute, state.min_s);
    painter.setBrush(QBrush(Qt::black, Qt::SolidPattern));
    painter.setPen(QPen(Qt::black, 1, Qt::SolidLine));
    painter.drawEllipse(elcoor, state.cel, state.cel);
}

void Orlune::draw_hand(QPainter &painter, const QPoint &center, qreal angle, int length)
{
    painter.save();
    painter.translate(center);
    painter.rotate(angle);
    painter.drawLine(0, 0, 0, -length);
    painter.restore();
}

void Orlune::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A plain Wayland window can't place itself: the compositor moves it instead.
    if (drag_by_compositor(*this)) {
        event->accept();
        return;
    }
    drag_position
        = desktop.pointer_place(event) - frame_corner().value_or(frameGeometry().topLeft());
    drag_started = true;
    event->accept();
}

void Orlune::mouseMoveEvent(QMouseEvent *event)
{
    // A move outside a drag from a left press has no offset to keep.
    if (event->buttons() != Qt::LeftButton || !drag_started)
        return;
    desktop.place(desktop.pointer_place(event) - drag_position);
    // Where the user puts the clock is where it stays, whatever monitor comes back later.
    displaced_from.reset();
    event->accept();
}

void Orlune::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !drag_started)
        return;
    // The last stretch of a drag may come with no motion event: wlroots sends none while the
    // pointer stays on the same spot of the surface, as it does once a layer surface has caught
    // up with it, and tells only the relative motion. The release says where the drag ends.
    desktop.place(desktop.pointer_place(event) - drag_position);
    displaced_from.reset();
    drag_started = false;
    event->accept();
}

void Orlune::closeEvent(QCloseEvent *event)
{
    // The clock has no close control; when the desktop closes it, the program ends as with
    // "exit" instead of running on without a window.
    event->accept();
    end_program(0);
}

std::optional<QPoint> Orlune::frame_corner()
{
    std::optional<QPoint> corner = clock_place(*this);
    // Just after the start a window manager may move its frame into place without telling: Qt
    // then still holds the frame's first corner, often (0, 0), while the X server knows better.
    // Asked only here, once the clock stands still on its screen.
    if (const std::optional<QPoint> origin = corner ? window_origin_on_screen(this) : std::nullopt)
        corner = *origin - (geometry().topLeft() - frameGeometry().topLeft());
    // Qt would skip a move to the stale place it holds.
    if (corner && *corner != frameGeometry().topLeft())
        desktop.place(*corner);
    return corner;
}

void Orlune::set_composited(bool running)
{
    composited = running;
    // Keeping the picture as read beside the one shown would hold the face twice (250 KiB at
    // the large size, 1 MiB at 200 %) for an event as rare as a compositor starting or
    // stopping: the face is read again then. Called once before any face is loaded.
    if (!clock_face.isNull()) {
        show_face();
        update();
    }
}

void Orlune::tick()
{
    const qint64 now_ms = QDateTime::currentMSecsSinceEpoch();
    const TickPlan plan = plan_tick(now_ms, last_painted_second);
    if (plan.paint) {
        last_painted_second = now_ms / 1000;
        // Only the hands move: repaint where they were and where they go, not the whole face,
        // at once rather than through a posted request that wakes the event loop once more.
        const QPoint center(width() / 2, height() / 2);
        const QTime shown = now();
        const HandAngles next = hand_angles(shown);
        // The paint shows the very hands the region was made for, and reads the time (and
        // checks the time zone) no second time.
        tick_angles = next;
        if (!painted_angles) {
            repaint();
        } else if (const QRegion region = whole_buffer_stale
                                              ? QRegion(rect())
                                              : tick_region(center, *painted_angles, next, state);
                   !paint_on_screen(region, next)) {
            repaint(region);
        } else {
            whole_buffer_stale = false;
        }
        tick_angles.reset();
        tell_shown_time(this, shown);
    }
    timer.setInterval(next_tick_ms(QDateTime::currentMSecsSinceEpoch(), last_painted_second));
}

bool Orlune::paint_on_screen(const QRegion &region, const HandAngles &angles)
{
    // The widget's repaint machinery (dirty regions, a paint event, the widget's painter) was a
    // fifth of what a tick costs, for a window without child widgets. The tick paints into the
    // window's back buffer and sends it on itself instead, as a raster window does.
    QBackingStore *store = backingStore();
    if (!store || !windowHandle()->isExposed() || store->size() != size())
        return false;
    store->beginPaint(region);
    {
        QPainter painter(store->paintDevice());
        paint_clock(painter, angles, region);
    }
    store->endPaint();
    store->flush(region, windowHandle());
    return true;
}

void Orlune::show_face()
{
    face_ratio = devicePixelRatioF();
    // The face shown before goes first: never two faces at once, not even while loading.
    clock_face = QPixmap();
    clock_face = face_for_desktop(
        load_face(state.base_path, face_file_name, state.size, face_ratio), composited);
    // Fixed, so that no compositor stretches or tiles the clock: the window is its dial.
    setFixedSize(logical_size(clock_face));
    // Clicks beside the dial go to whatever lies under the clock.
    setMask(logical_mask(clock_face));
}

void Orlune::follow_screen()
{
    scale_pending = false;
    if (devicePixelRatioF() == face_ratio)
        return;
    // The toolkit keeps a mask equal to the one it has, although the native shape was made for
    // the old scale: it has to be taken off before the new one counts.
    clearMask();
    show_face();
    // Nor does it resize the native window when the logical size stays the same, as when a
    // monitor at 200 % goes and the clock lands on one at 100 %.
    windowHandle()->resize(size());
    // What was painted at the new scale before now shows the old face, a little larger where it
    // was stretched; a paint through the new shape would leave that edge in the window's buffer,
    // which on Wayland the shape doesn't cut. The whole window is painted once without it.
    const QRegion shape = mask();
    clearMask();
    repaint();
    setMask(shape);
    // Qt 6 may take over the old buffer's pixels once more when it makes the buffer for the new
    // scale; the next tick paints the whole buffer itself, unclipped by the shape.
    whole_buffer_stale = true;
}

bool Orlune::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == windowHandle() && !scale_pending && face_ratio != 0
        && (event->type() == QEvent::Expose || event->type() == QEvent::ScreenChangeInternal
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
            || event->type() == QEvent::DevicePixelRatioChange
#endif
            )
        && devicePixelRatioF() != face_ratio) {
        scale_pending = true;
        QMetaObject::invokeMethod(this, &Orlune::follow_screen, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void Orlune::keep_on_screen()
{
    // Where the compositor alone places the clock, there is nothing to keep.
    const std::optional<QPoint> corner = clock_place(*this);
    if (!corner)
        return;
    const std::optional<QPoint> waited_for = displaced_from;
    const KeptPlace kept = keep_place(*corner, size(), displaced_from, monitor_geometries(),
                                      primary_monitor_geometry());
    displaced_from = kept.displaced_from;
    if (kept.corner == *corner)
        return;
    if (waited_for && !kept.displaced_from)
        qWarning("Orlune: (%d, %d) lies on a monitor again; moving the clock back there",
                 kept.corner.x(), kept.corner.y());
    else if (waited_for)
        qWarning("Orlune: (%d, %d) still lies on no monitor; moving the clock to (%d, %d), the "
                 "default place of the monitors as they are now",
                 waited_for->x(), waited_for->y(), kept.corner.x(), kept.corner.y());
    else
        qWarning("Orlune: the clock at (%d, %d) could not be seen on any monitor; moving it to "
                 "(%d, %d)",
                 corner->x(), corner->y(), kept.corner.x(), kept.corner.y());
    desktop.place(kept.corner);
}

void Orlune::watch_screen(QScreen *screen)
{
    connect(screen, &QScreen::geometryChanged, this, &Orlune::keep_on_screen, Qt::QueuedConnection);
    // A change of scale changes the screen's size in the desktop's pixels.
    connect(
        screen, &QScreen::geometryChanged, this, [this] { take_screen_scale(*this); },
        Qt::QueuedConnection);
}

SettingsDocument Orlune::rebuilt_settings() const
{
    SettingsDocument document = SettingsDocument::object();
    document["cifer"] = face_file_name.toStdString();
    document["x"] = optional_json(state.x);
    document["y"] = optional_json(state.y);
    document["size"] = optional_json(state.size);
    document["auto"] = "off";
    return document;
}

bool Orlune::update_settings_file(const std::function<void(SettingsDocument &)> &change)
{
    const SettingsWrite write = update_settings(state.file_path, rebuilt_settings(), change);
    // A fault that stays is said once, not at every choice from the menu.
    if (!write.written && !write.problem.isEmpty() && write.problem != settings_fault)
        qWarning("Orlune: %s; the change is not saved", qPrintable(write.problem));
    settings_fault = write.written ? QString() : write.problem;
    return write.written;
}
