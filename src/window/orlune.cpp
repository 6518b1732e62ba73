#include "orlune.h"

#include "app/program_exit.h"
#include "clock_hands.h"
#include "face_catalogue.h"
#include "face_fallback.h"
#include "screen_placement.h"
#include "tick_schedule.h"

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

QPoint global_position(const QMouseEvent *event)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return event->globalPosition().toPoint();
#else
    return event->globalPos();
#endif
}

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
    : QWidget(parent), end_program(program_exit), state(state)
{
    if (x && y)
        move(*x, *y);
    setWindowTitle(QStringLiteral("Orlune"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
    setAttribute(Qt::WA_TranslucentBackground);
    ChangeClock(state.CLKN, sizek);
    keep_on_screen();

    // A monitor that goes away must not take the clock with it.
    for (QScreen *screen : QGuiApplication::screens())
        watch_screen(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, &Orlune::watch_screen);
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
    clock_face = load_face(state.base_path, face_file_name, sizek);
    resize(clock_face.size());
    // Clicks beside the dial go to whatever lies under the clock.
    setMask(clock_face.mask());
    update();

    update_settings_file([&](SettingsDocument &document) {
        document["cifer"] = optional_json(file);
        document["size"] = optional_json(sizek);
    });
}

void Orlune::SaveCoord()
{
    const QPoint corner = frameGeometry().topLeft();
    update_settings_file([&](SettingsDocument &document) {
        document["x"] = corner.x();
        document["y"] = corner.y();
    });
    state.x = corner.x();
    state.y = corner.y();
}

void Orlune::ReturnCoord()
{
    if (state.x && state.y)
        move(*state.x, *state.y);
}

void Orlune::paintEvent(QPaintEvent *)
{
    qCDebug(paint_log, "%lld", QDateTime::currentMSecsSinceEpoch());
    QPainter painter(this);
    painter.drawPixmap(0, 0, clock_face);

    const QPoint center(width() / 2, height() / 2);
    const HandAngles angles = hand_angles(now());
    painted_hands = hands_region(center, angles, state);

    painter.setPen(QPen(Qt::red, 2, Qt::SolidLine, Qt::RoundCap));
    draw_hand(painter, center, angles.second, state.sec_s);

    elcoor = QPoint(width() / 2 - 1, height() / 2 - 1);
    put_minute_layer(painter, center, angles);
}

void Orlune::put_minute_layer(QPainter &painter, const QPoint &center, const HandAngles &angles)
{
    // The scale of what is painted on: the window's back buffer, or a picture of it.
    const qreal ratio = painter.paintEngine()->paintDevice()->devicePixelRatioF();
    if (ratio != qFloor(ratio)) {
        // A fractional scale would resample the picture; the hands are drawn directly then.
        draw_minute_layer(painter, center, angles);
        return;
    }
    const std::vector<qreal> shows{angles.hour,        angles.minute,     ratio,
                                   qreal(center.x()),  qreal(center.y()), qreal(state.hour_s),
                                   qreal(state.min_s), qreal(state.bh),   qreal(state.mh),
                                   qreal(state.cel)};
    if (shows != minute_layer_shows) {
        minute_layer_shows = shows;
        minute_layer_at = minute_layer_rect(center, angles, state);
        minute_layer = QPixmap(minute_layer_at.size() * ratio);
        minute_layer.setDevicePixelRatio(ratio);
        minute_layer.fill(Qt::transparent);
        QPainter layer(&minute_layer);
        layer.translate(-minute_layer_at.topLeft());
        draw_minute_layer(layer, center, angles);
    }
    // Opaque strokes without antialiasing over transparency: the picture put over the second
    // hand gives the very pixels that drawing the hands here would.
    painter.drawPixmap(minute_layer_at.topLeft(), minute_layer);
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
    // A native Wayland client can't place its own window: the compositor moves it instead.
    if (QGuiApplication::platformName() == QLatin1String("wayland") && windowHandle() != nullptr
        && windowHandle()->startSystemMove()) {
        event->accept();
        return;
    }
    drag_position = global_position(event) - frameGeometry().topLeft();
    drag_started = true;
    event->accept();
}

void Orlune::mouseMoveEvent(QMouseEvent *event)
{
    // A move before any left press has no offset to keep.
    if (event->buttons() != Qt::LeftButton || !drag_started)
        return;
    move(global_position(event) - drag_position);
    event->accept();
}

void Orlune::closeEvent(QCloseEvent *event)
{
    // The clock has no close control; when the desktop closes it, the program ends as with
    // "exit" instead of running on without a window.
    event->accept();
    end_program(0);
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
        repaint(painted_hands + hands_region(center, hand_angles(now()), state));
    }
    timer.setInterval(plan.next_interval_ms);
}

void Orlune::keep_on_screen()
{
    const QRect placed(frameGeometry().topLeft(), size());
    if (lies_on_some_screen(placed))
        return;
    const QPoint fallback = default_position(first_monitor_width());
    qWarning("Orlune: the clock at (%d, %d) would lie on no screen; moving it to (%d, %d)",
             placed.x(), placed.y(), fallback.x(), fallback.y());
    move(fallback);
    state.x = fallback.x();
    state.y = fallback.y();
}

void Orlune::watch_screen(QScreen *screen)
{
    connect(screen, &QScreen::geometryChanged, this, &Orlune::keep_on_screen);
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

void Orlune::update_settings_file(const std::function<void(SettingsDocument &)> &change)
{
    update_settings(state.file_path, rebuilt_settings(), change);
}
