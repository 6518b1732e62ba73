#include "orlune.h"

#include "app/program_exit.h"
#include "clock_hands.h"
#include "face_catalogue.h"
#include "face_edge.h"
#include "face_fallback.h"
#include "screen_placement.h"
#include "tick_schedule.h"
#include "x11_desktop.h"

#include <QBitmap>
#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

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
    // A clock started at login must not take the keyboard from what the user is typing.
    setAttribute(Qt::WA_ShowWithoutActivating);
    make_desktop_widget(this);
    follow_compositing(this, [this](bool running) { set_composited(running); });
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
    loaded_face = load_face(state.base_path, face_file_name, sizek);
    clock_face = face_for_desktop(loaded_face, composited);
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
    const QPoint corner = frame_corner();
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
    const HandAngles angles = hand_angles(now().time());
    painted_hands = hands_region(center, angles, state);

    painter.setPen(QPen(Qt::red, 2, Qt::SolidLine, Qt::RoundCap));
    draw_hand(painter, center, angles.second, state.sec_s);
    painter.setPen(QPen(Qt::black, state.bh, Qt::SolidLine, Qt::RoundCap));
    draw_hand(painter, center, angles.hour, state.hour_s);
    painter.setPen(QPen(Qt::black, state.mh, Qt::SolidLine, Qt::RoundCap));
    draw_hand(painter, center, angles.minute, state.min_s);

    elcoor = QPoint(width() / 2 - 1, height() / 2 - 1);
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
    drag_position = global_position(event) - frame_corner();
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

QPoint Orlune::frame_corner()
{
    // Just after the start a window manager may move its frame into place without telling: Qt
    // then still holds the frame's first corner, often (0, 0), so ask the display.
    const QPoint believed = frameGeometry().topLeft();
    const std::optional<QPoint> origin = window_origin_on_screen(this);
    if (!origin)
        return believed;
    const QPoint corner = *origin - (geometry().topLeft() - believed);
    if (corner != believed)
        move(corner);
    return corner;
}

void Orlune::set_composited(bool running)
{
    composited = running;
    clock_face = face_for_desktop(loaded_face, composited);
    update();
}

void Orlune::tick()
{
    const qint64 now_ms = QDateTime::currentMSecsSinceEpoch();
    const TickPlan plan = plan_tick(now_ms, last_painted_second);
    if (plan.paint) {
        last_painted_second = now_ms / 1000;
        // Only the hands move: repaint where they were and where they go, not the whole face.
        const QPoint center(width() / 2, height() / 2);
        update(painted_hands + hands_region(center, hand_angles(now().time()), state));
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
