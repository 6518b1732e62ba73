#pragma once

#include "app/program_state.h"
#include "app/settings_file.h"
#include "desktop/clock_desktop.h"
#include "window/clock_hands.h"
#include "window/local_time.h"

#include <QDateTime>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QPainter;
class QScreen;

// The clock: a borderless tool window cut to its face picture, with the hands painted over it
// every second, dragged with the left button and controlled from its context menu.
class Orlune : public QWidget
{
    Q_OBJECT

public:
    Orlune(ProgramState &state, std::optional<int> x, std::optional<int> y,
           const std::optional<QString> &sizek, QWidget *parent = nullptr);

    void ChangeClock(const std::optional<QString> &clk, const std::optional<QString> &sizek);
    void ChangeSize(const QString &nsize);
    void SaveCoord();
    void ReturnCoord();
    void show_about_dialog();
    void enable_autostart();
    void disable_autostart();

    // The local time the hands show; tests set a fixed one.
    std::function<QTime()> now = local_time_now;
    // Ends the program; tests replace it so that the test run goes on.
    std::function<void(int status)> end_program;

    // The file name of the face now shown, as recorded in "cifer".
    QString shown_face() const { return face_file_name; }

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void draw_hand(QPainter &painter, const QPoint &center, qreal angle, int length);
    void put_minute_layer(QPainter &painter, const QPoint &center, const HandAngles &angles,
                          const QRegion &region);
    void draw_minute_layer(QPainter &painter, const QPoint &center, const HandAngles &angles);
    void tick();
    // Paints the clock, within `region` where one is given (a tick's), else where the toolkit
    // clips the painter.
    void paint_clock(QPainter &painter, const HandAngles &angles, const QRegion &region = {});
    void put_face(QPainter &painter, const QRegion &region);
    // Paints a tick's region straight into the window's back buffer and shows it; false while
    // the window isn't exposed or its buffer doesn't have its size, for the toolkit to repaint.
    bool paint_on_screen(const QRegion &region, const HandAngles &angles);
    // Loads the face picture for the window's device pixel ratio; takes size and shape from it.
    void show_face();
    // Picture, size and shape for a new device pixel ratio, after a change of screen or scale.
    void follow_screen();
    // Moves the clock to where it can be seen when its place is on no monitor, and back again
    // when a monitor shows that place once more.
    void keep_on_screen();
    // The top-left corner of the window's frame where the display shows it.
    std::optional<QPoint> frame_corner();
    void set_composited(bool running);
    void watch_screen(QScreen *screen);
    // What the settings file holds according to the program, for rebuilding a lost file.
    SettingsDocument rebuilt_settings() const;
    // Whether the change was written; a fault is said on stderr once while it lasts.
    bool update_settings_file(const std::function<void(SettingsDocument &)> &change);

    ProgramState &state;
    // Why the last update of the settings file wasn't written, when it wasn't.
    QString settings_fault;
    // Where the clock meets the desktop: its surface there, where it has one of its own.
    ClockDesktop desktop;
    // The face as the window shows it, the one copy kept: the picture as read is not, for a
    // compositor that starts or stops reads it again (see set_composited).
    QPixmap clock_face;
    qreal face_ratio = 0;       // the window's device pixel ratio that face and shape were made for
    bool scale_pending = false; // a new ratio has been seen; follow_screen() is on its way
    bool whole_buffer_stale = false;      // the buffer may hold pixels of the face at the old scale
    std::optional<QPoint> displaced_from; // where the clock stood before it had to be moved
    bool composited = false;              // whether a compositing manager blends the face's edge
    QString face_file_name;
    QPoint drag_position;
    bool drag_started = false;
    QPoint elcoor;
    std::optional<HandAngles> painted_angles; // where the last paint put the hands
    std::optional<HandAngles> tick_angles;    // what the tick's repaint shows, while it paints
    // The hour and minute hands and the cap change once a minute. They are opaque black strokes
    // without antialiasing, so they are drawn then, and kept as the device pixels they cover,
    // filled black over the second hand at every paint.
    QRegion minute_shape;
    std::vector<qreal> minute_layer_shows; // what the shape was drawn for
    QTimer timer;
    qint64 last_painted_second = -1;
};
