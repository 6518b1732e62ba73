/*
 * Tests a clock window from the outside: each test builds a clock on a shared program state, acts
 * on it, then checks the window, that state and the settings file. Pictures are checked by probing
 * pixels near the hands or by comparing with a plain stroke-by-stroke painting of the same time.
 * Repaint regions are checked against the pixels that really change or are covered. The clock's
 * time source is replaced so that a test decides which time is painted. Tests of dragging, closing
 * and ticking show a real window and wait until it is exposed, so they need a display.
 */
#include "desktop/clock_desktop.h"
#include "test_support.h"
#include "window/clock_hands.h"
#include "window/face_catalogue.h"
#include "window/face_edge.h"
#include "window/face_fallback.h"
#include "window/orlune.h"
#include "window/pixel_runs.h"

#include <QBitmap>
#include <QDir>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QtMath>
#include <QtTest>

namespace {

// A pixel to look at: `distance` pixels from the hands' centre along `angle` (clockwise from 12).
struct Probe
{
    // In degrees and possibly fractional, as the hour hand moves half a degree a minute.
    qreal angle;
    int distance;
    // Zero means that neither red nor black may be found near the point, so it marks a place
    // without a hand.
    QRgb colour;
};

// qRgb sets full alpha, so these compare equal only to opaque pixels; paint() sets the alpha bits
// of what it reads before comparing.
const QRgb red = qRgb(255, 0, 0);
const QRgb black = qRgb(0, 0, 0);

} // namespace

// addColumn and QFETCH carry values through Qt's meta-type system, which must know these column
// types; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(QVector<Probe>)
Q_DECLARE_METATYPE(std::vector<QRect>)

class ClockWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before each test function, and again before each row of a table, so no
    // row sees the state or settings of the one before. A slot named with _data fills the table
    // for the slot of the same name.
    void init();
    void change_clock_data();
    void change_clock();
    void paint_data();
    void paint();
    void odd_width_face();
    void tick_repaints_what_changes_data();
    void tick_repaints_what_changes();
    void second_hand_inside_tick_region_data();
    void second_hand_inside_tick_region();
    void region_of_boxes_is_their_union_data();
    void region_of_boxes_is_their_union();
    void runs_within_region_data();
    void runs_within_region();
    void looks_as_drawn_in_order_data();
    void looks_as_drawn_in_order();
    void tick_shows_one_time();
    void drag_data();
    void drag();
    void drag_ends_at_release();
    void save_and_return();
    void change_size_data();
    void change_size();
    void unloadable_faces_data();
    void unloadable_faces();
    void close_request_ends_program();
    void settings_lost_while_running_data();
    void settings_lost_while_running();

private:
    // Held by pointer so that init can swap in a fresh folder; the replaced one is deleted from
    // disk with its contents.
    std::unique_ptr<QTemporaryDir> config;
    // The clock works on this very object, so tests read the effect of ChangeClock, ChangeSize and
    // SaveCoord from it. As a member it outlives the clocks, which are local to the tests.
    ProgramState state;
    std::unique_ptr<Orlune> make_clock(const QString &clk, const std::optional<QString> &size);
    QImage render(Orlune &clock, const QTime &time);
};

// Points the state at a new settings folder and at the real face pictures. A test that needs other
// pictures or other settings replaces them before it calls make_clock.
void ClockWindowTest::init()
{
    config = std::make_unique<QTemporaryDir>();
    state = ProgramState();
    state.base_path = QStringLiteral(ORLUNE_FACES_DIR);
    state.config_dir = config->path();
    state.file_path = config->filePath(QStringLiteral("clkn.json"));
    state.x = 100;
    state.y = 100;
    // The file starts with "auto" alone, so a "cifer", "size" or position found later was put
    // there by the test or by the clock.
    QVERIFY(put_file(state.file_path, "{\"auto\": \"off\"}"));
}

// Fills the state before the window is built, since the constructor already loads a face and
// records its name in the settings file. The caller owns the clock.
std::unique_ptr<Orlune> ClockWindowTest::make_clock(const QString &clk,
                                                    const std::optional<QString> &size)
{
    state.CLKN = clk;
    state.size = size;
    // A missing or unknown size code, such as "xl", finds no tier and leaves the hand dimensions
    // that the state already holds.
    if (const SizeTier *tier = size ? find_size_tier(*size) : nullptr)
        state.set_hand_dimensions(*tier);
    auto clock = std::make_unique<Orlune>(state, state.x, state.y, size);
    // QFAIL returns from the lambda only, but it still marks the running test as failed. A test
    // that expects the end of the program puts its own function here.
    clock->end_program = [](int) { QFAIL("the program must not end here"); };
    return clock;
}

// Paints the whole window at one chosen time without showing it. The image has one pixel for each
// logical pixel, so coordinates in it are window coordinates.
QImage ClockWindowTest::render(Orlune &clock, const QTime &time)
{
    // The time is captured by value because the clock keeps this function after the call has
    // returned.
    clock.now = [time] { return time; };
    QImage image(clock.size(), QImage::Format_ARGB32);
    // A new QImage has undefined contents; without the fill, pixels that the clock leaves alone
    // would hold chance values.
    image.fill(Qt::transparent);
    clock.render(&image);
    return image;
}

// A base name takes the ending that belongs to the size code, M100 for "s" and D2 for "m". A name
// that already has an ending keeps it whatever the code says, so the side follows the shown name:
// a D2 name with code "b" still gives 125.
void ClockWindowTest::change_clock_data()
{
    QTest::addColumn<QString>("clk");
    QTest::addColumn<QString>("sizek"); // "-": no value
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("side");

    QTest::newRow("gold large") << "Золотые_часы.png"
                                << "b"
                                << "Золотые_часы.png" << 250;
    QTest::newRow("base name at medium") << "Квадратные.png"
                                         << "s"
                                         << "КвадратныеM100.png" << 200;
    QTest::newRow("base name at small") << "Двухслойные.png"
                                        << "m"
                                        << "ДвухслойныеD2.png" << 125;
    QTest::newRow("small name at large stays small") << "Золотые_часыD2.png"
                                                     << "b"
                                                     << "Золотые_часыD2.png" << 125;
    QTest::newRow("medium name at small stays medium") << "КвадратныеM100.png"
                                                       << "m"
                                                       << "КвадратныеM100.png" << 200;
    QTest::newRow("unknown size code") << "Двухслойные.png"
                                       << "xl"
                                       << "Двухслойные.png" << 250;
    QTest::newRow("no size code") << "Квадратные.png"
                                  << "-"
                                  << "Квадратные.png" << 250;
}

// Separates the three things a change of face leaves behind: the state keeps the name as chosen,
// the window shows the name resolved for the size, and the file records the shown one.
// Квадратные.png at "s" stays so in the state, while "cifer" becomes КвадратныеM100.png.
void ClockWindowTest::change_clock()
{
    QFETCH(QString, clk);
    QFETCH(QString, sizek);
    QFETCH(QString, shown);
    QFETCH(int, side);

    // The table column is a plain string, so "-" stands for an absent size code, which differs
    // from an unknown one such as "xl".
    const std::optional<QString> size
        = sizek == QLatin1String("-") ? std::nullopt : std::optional(sizek);
    // The key "mine" is not the clock's own; it is placed first to see whether rewriting the file
    // keeps foreign keys and their order. It must be there before the clock is made, as the
    // constructor writes too.
    QVERIFY(put_file(state.file_path, "{\"mine\": 1, \"auto\": \"off\"}"));
    auto clock = make_clock(QStringLiteral("Золотые_часы.png"), QStringLiteral("b"));
    clock->ChangeClock(clk, size);

    QCOMPARE(state.CLKN, clk);
    QCOMPARE(state.size, size);
    QCOMPARE(clock->shown_face(), shown);
    QCOMPARE(clock->size(), QSize(side, side));
    // The window is cut to the dial: its centre takes clicks, the picture's corner doesn't.
    QVERIFY(clock->mask().contains(QPoint(side / 2, side / 2)));
    QVERIFY(!clock->mask().contains(QPoint(0, 0)));

    const SettingsDocument settings = settings_at(state.file_path);
    QCOMPARE(QString::fromStdString(settings["cifer"].get<std::string>()), shown);
    // A missing size code is expected as a null value under "size" and is turned back into "-" for
    // the comparison.
    QCOMPARE(settings["size"].is_null() ? QStringLiteral("-")
                                        : QString::fromStdString(settings["size"]),
             sizek);
    QCOMPARE(settings["mine"].get<int>(), 1);
    // The foreign key must still come first, so the file was changed in place and not put together
    // anew.
    QCOMPARE(settings.begin().key(), std::string("mine"));
}

// Angles follow from the time: the hour hand stands at 30 degrees an hour plus half a degree a
// minute, the others at 6 degrees a step. 03:30 gives 90 + 15 = 105 for the hour hand and 180 for
// the minute hand. Seconds don't move the minute hand: at 12:59:30 it stands at 59 * 6 = 354, not
// 357.
void ClockWindowTest::paint_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QVector<Probe>>("probes");

    QTest::newRow("03:30:00") << "b" << QTime(3, 30, 0)
                              << QVector<Probe>{{0, 100, red},
                                                {180, 80, black},
                                                {105, 60, black},
                                                {270, 60, 0}};
    QTest::newRow("12:59:30, medium")
        << "s" << QTime(12, 59, 30)
        << QVector<Probe>{{29.5, 45, black}, {354, 65, black}, {180, 80, red}, {90, 60, 0}};
    // The minute hand lies over the second hand, and the second hand reaches beyond it.
    QTest::newRow("23:59:59, second hand under the minute hand")
        << "b" << QTime(23, 59, 59)
        << QVector<Probe>{{354, 60, black}, {354, 102, red}, {359.5, 40, black}, {90, 60, 0}};
    QTest::newRow("06:15:45, small")
        << "m" << QTime(6, 15, 45)
        << QVector<Probe>{{187.5, 25, black}, {90, 38, black}, {270, 50, red}, {0, 40, 0}};
}

// Looks for each hand at a few points along its angle instead of comparing whole pictures, so it
// doesn't depend on exactly how a line is rasterised.
void ClockWindowTest::paint()
{
    QFETCH(QString, size);
    QFETCH(QTime, time);
    QFETCH(QVector<Probe>, probes);

    auto clock = make_clock(QStringLiteral("Золотые_часы.png"), size);
    const QImage image = render(*clock, time);
    // The division is between integers, so for an odd width the centre falls on the lower whole
    // pixel, as it does for the hands.
    const QPointF center(clock->width() / 2, clock->height() / 2);

    // The cap covers the centre.
    QCOMPARE(image.pixel(center.toPoint() - QPoint(1, 1)), black);
    for (const Probe &probe : probes) {
        // Angles run clockwise from 12 and y grows downwards, hence sine for x and minus cosine
        // for y. With the centre at (125, 125), 180 degrees and distance 80 give (125, 205).
        const qreal radians = qDegreesToRadians(probe.angle);
        const QPoint at
            = (center + probe.distance * QPointF(qSin(radians), -qCos(radians))).toPoint();
        // A hand covers at least one pixel next to the ideal line, however it is rasterised.
        QSet<QRgb> around;
        // Takes the three by three block around the point. Alpha is forced to full, so a
        // transparent pixel counts as its bare colour; a fully transparent one becomes black and
        // would fail a probe for an empty place.
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy)
                around.insert(image.pixel(at + QPoint(dx, dy)) | 0xff000000);
        }
        const QString where
            = QStringLiteral("at %1 degrees, %2 px").arg(probe.angle).arg(probe.distance);
        // An empty place must have no hand colour in the whole block, while a hand needs just one
        // matching pixel in it.
        if (probe.colour == 0)
            QVERIFY2(!around.contains(red) && !around.contains(black), qPrintable(where));
        else
            QVERIFY2(around.contains(probe.colour), qPrintable(where));
    }
}

// An odd side has no whole pixel centre line between two halves, so this pins down the rounding:
// 201 / 2 gives 100 for the hands and 99 for the cap.
void ClockWindowTest::odd_width_face()
{
    QTemporaryDir faces;
    QImage picture(201, 201, QImage::Format_ARGB32);
    picture.fill(qRgb(230, 230, 230));
    QVERIFY(picture.save(faces.filePath(QStringLiteral("Золотые_часы.png"))));
    // Must be set before make_clock, whose constructor loads the picture from this folder.
    state.base_path = faces.path();

    auto clock = make_clock(QStringLiteral("Золотые_часы.png"), QStringLiteral("b"));
    QCOMPARE(clock->size(), QSize(201, 201));
    // At 00:00:30 the second hand points straight down while the other two point straight up, so
    // nothing covers it below the cap.
    const QImage image = render(*clock, QTime(0, 0, 30));

    // The hands turn about x = 100; the cap sits one pixel left of and above that, at 99.
    QCOMPARE(image.pixel(100, 180), red);
    // Both start outside the row on the wrong side. If no black pixel is found they stay at 201
    // and -1, whose middle is 100, and the check for 99 fails.
    int left = 201, right = -1;
    for (int x = 0; x < 201; ++x) {
        if (image.pixel(x, 99) == black) {
            left = qMin(left, x);
            right = qMax(right, x);
        }
    }
    // A cap from column 91 to 107 meets both checks: the middle is 99 and the distance 16, twice a
    // radius of 8.
    QCOMPARE((left + right) / 2, 99);
    QCOMPARE(right - left, 2 * 8);
}

// Goes from the second hand moving alone, through a minute change that moves all the hands, to a
// jump by hours. At 07:45:45 the second and minute hands both stand at 270 degrees, so part of the
// new second hand is hidden.
void ClockWindowTest::tick_repaints_what_changes_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<QTime>("before");
    QTest::addColumn<QTime>("after");

    QTest::newRow("a second") << "b" << QTime(3, 30, 0) << QTime(3, 30, 1);
    QTest::newRow("a minute") << "b" << QTime(3, 30, 59) << QTime(3, 31, 0);
    QTest::newRow("noon") << "s" << QTime(11, 59, 59) << QTime(12, 0, 0);
    QTest::newRow("under the minute hand") << "m" << QTime(7, 45, 44) << QTime(7, 45, 45);
    QTest::newRow("out from under the hour hand") << "s" << QTime(9, 0, 44) << QTime(9, 0, 45);
    QTest::newRow("clock set") << "b" << QTime(8, 10, 20) << QTime(17, 40, 50);
}

// Renders both times in full and takes their difference as the truth. A region that is too small
// would leave pieces of old hands on the screen, and one that is too large would repaint more than
// a tick needs.
void ClockWindowTest::tick_repaints_what_changes()
{
    QFETCH(QString, size);
    QFETCH(QTime, before);
    QFETCH(QTime, after);

    // Every pixel that differs between the two times lies where the tick repaints.
    auto clock = make_clock(QStringLiteral("Квадратные.png"), size);
    const QImage shown_before = render(*clock, before);
    const QImage shown_after = render(*clock, after);
    const QPoint center(clock->width() / 2, clock->height() / 2);
    // Uses the hand lengths and widths in the state, which make_clock has set for this size.
    const QRegion repainted = tick_region(center, hand_angles(before), hand_angles(after), state);

    // Counts the differing pixels, because two equal pictures would pass the loop without testing
    // anything.
    int changed = 0;
    for (int y = 0; y < shown_after.height(); ++y) {
        for (int x = 0; x < shown_after.width(); ++x) {
            if (shown_before.pixel(x, y) == shown_after.pixel(x, y))
                continue;
            ++changed;
            QVERIFY2(repainted.contains(QPoint(x, y)),
                     qPrintable(QStringLiteral("(%1, %2) changed outside").arg(x).arg(y)));
        }
    }
    QVERIFY(changed > 0);
    // And it is much less than the whole face.
    int area = 0;
    // The rectangles of a QRegion don't overlap, so their areas add up to the exact number of
    // pixels.
    for (const QRect &rect : repainted)
        area += rect.width() * rect.height();
    QVERIFY(area < clock->width() * clock->height() / 2);
}

void ClockWindowTest::second_hand_inside_tick_region_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<int>("side");
    QTest::addColumn<qreal>("ratio");

    // Pairs each size code with the side of its face; only the side matters here, as no picture is
    // loaded.
    for (const auto &[size, side] : {std::pair{"b", 250}, {"s", 200}, {"m", 125}}) {
        for (const qreal ratio : {1.0, 1.5, 2.0})
            QTest::addRow("%s at %g", size, ratio) << QString::fromLatin1(size) << side << ratio;
    }
}

// Draws the bare second hand at all sixty places and maps each touched device pixel back to the
// logical pixel it lies in.
void ClockWindowTest::second_hand_inside_tick_region()
{
    QFETCH(QString, size);
    QFETCH(int, side);
    QFETCH(qreal, ratio);

    // A tick draws the second hand without a clip: at every one of its places, each device
    // pixel of its stroke must lie in the region the tick repaints for that place.
    state.set_hand_dimensions(*find_size_tier(size));
    const QPoint center(side / 2, side / 2);
    for (int second = 0; second < 60; ++second) {
        const HandAngles angles = hand_angles(QTime(10, 10, second));
        // The same angles serve as old and new, so the region covers this one place and can't be
        // helped by the place before.
        const QRegion repainted = tick_region(center, angles, angles, state);
        // Rounded up so that a partial last pixel still fits: 125 at 1.5 is 187.5 and gives 188.
        // Alpha8 keeps one byte of coverage for each pixel, which the loop below reads directly.
        QImage stroke(QSize(qCeil(side * ratio), qCeil(side * ratio)), QImage::Format_Alpha8);
        stroke.setDevicePixelRatio(ratio);
        stroke.fill(Qt::transparent);
        {
            // The inner block ends the painter before the image's bytes are read.
            QPainter painter(&stroke);
            painter.setPen(QPen(Qt::red, 2, Qt::SolidLine, Qt::RoundCap));
            painter.translate(center);
            painter.rotate(angles.second);
            painter.drawLine(0, 0, 0, -state.sec_s);
        }
        int covered = 0;
        for (int y = 0; y < stroke.height(); ++y) {
            for (int x = 0; x < stroke.width(); ++x) {
                if (!stroke.constScanLine(y)[x])
                    continue;
                ++covered;
                // Takes the middle of the device pixel and divides by the ratio. At 1.5, column 4
                // gives 4.5 / 1.5 = 3 and column 3 gives 3.5 / 1.5, rounded down to 2.
                const QPoint logical(qFloor((x + 0.5) / ratio), qFloor((y + 0.5) / ratio));
                QVERIFY2(repainted.contains(logical),
                         qPrintable(QStringLiteral("second %1: device pixel (%2, %3) outside")
                                        .arg(second)
                                        .arg(x)
                                        .arg(y)));
            }
        }
        // Makes sure that a stroke was drawn at all: a hand of 110 at ratio 1.5 must cover at
        // least 165 device pixels.
        QVERIFY(covered >= state.sec_s * ratio);
    }
}

// The clock as its drawing rules have it, painted stroke by stroke at the screen's device pixel
// ratio: the picture (scaled smoothly where its own ratio differs), the second, hour and minute
// hands, then the cap.
static QImage drawn_in_order(const QPixmap &face, qreal ratio, const QTime &time,
                             const ProgramState &state)
{
    // The face may carry a different pixel ratio from the screen's, so its logical size is the
    // common measure for the image and the centre.
    const QSize size = logical_size(face);
    // A fractional size is rounded up so that the last, partly covered row and column are kept.
    QImage image(QSize(qCeil(size.width() * ratio), qCeil(size.height() * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Smoothing is on just for a picture that has to be scaled; one with the screen's own ratio is
    // copied pixel for pixel.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, face.devicePixelRatio() != ratio);
    painter.drawPixmap(0, 0, face);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QPoint center(size.width() / 2, size.height() / 2);
    const HandAngles angles = hand_angles(time);
    // Each hand is a line drawn straight up from the centre after turning the painter. Saving and
    // restoring keeps one hand's rotation from adding to the next.
    const auto hand = [&](const QColor &colour, int width, qreal angle, int length) {
        painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
        painter.save();
        painter.translate(center);
        painter.rotate(angle);
        painter.drawLine(0, 0, 0, -length);
        painter.restore();
    };
    // The order decides what covers what: the second hand goes first and so lies under both black
    // hands.
    hand(Qt::red, 2, angles.second, state.sec_s);
    hand(Qt::black, state.bh, angles.hour, state.hour_s);
    hand(Qt::black, state.mh, angles.minute, state.min_s);
    painter.setBrush(QBrush(Qt::black, Qt::SolidPattern));
    painter.setPen(QPen(Qt::black, 1, Qt::SolidLine));
    // The cap's centre is one pixel left of and above the point the hands turn about. It comes
    // last and covers the inner ends of all three.
    painter.drawEllipse(center - QPoint(1, 1), state.cel, state.cel);
    return image;
}

// Small hand-made layouts for the edge cases, then the boxes that real hands produce. An empty box
// must add nothing, and touching boxes such as two of 4 by 4 side by side must merge into one of 8
// by 4.
void ClockWindowTest::region_of_boxes_is_their_union_data()
{
    QTest::addColumn<std::vector<QRect>>("boxes");

    QTest::newRow("none") << std::vector<QRect>{};
    QTest::newRow("one") << std::vector<QRect>{{3, 4, 5, 6}};
    QTest::newRow("an empty one") << std::vector<QRect>{{3, 4, 5, 6}, {20, 20, 0, 5}};
    QTest::newRow("apart") << std::vector<QRect>{{0, 0, 4, 4}, {10, 2, 4, 4}, {0, 20, 3, 3}};
    QTest::newRow("side by side") << std::vector<QRect>{{0, 0, 4, 4}, {4, 0, 4, 4}};
    QTest::newRow("one above the other") << std::vector<QRect>{{0, 0, 4, 4}, {0, 4, 4, 4}};
    QTest::newRow("inside") << std::vector<QRect>{{0, 0, 10, 10}, {2, 2, 3, 3}};
    QTest::newRow("a cross") << std::vector<QRect>{{0, 4, 12, 3}, {4, 0, 3, 12}};
    // The third box spans columns 3 to 9 and joins the first two, which are apart; the last one
    // begins at a negative column.
    QTest::newRow("overlapping in a row")
        << std::vector<QRect>{{0, 0, 5, 5}, {8, 0, 5, 5}, {3, 2, 7, 5}, {-4, 6, 3, 2}};
    // Four overlapping bars leave a hole of 5 by 5 in the middle, which the region must not fill.
    QTest::newRow("a ring") << std::vector<QRect>{
        {0, 0, 9, 2}, {0, 7, 9, 2}, {0, 0, 2, 9}, {7, 0, 2, 9}};

    // The boxes along the second hand at its old and new places, and at a change of minute
    // along every hand.
    ProgramState hands;
    // No clock is needed: the boxes depend on the centre, the angle, the length and the width
    // alone.
    for (const char *size : {"b", "m"}) {
        hands.set_hand_dimensions(*find_size_tier(QString::fromLatin1(size)));
        const QPoint center(125, 125);
        // Steps of seven seconds sample places in all quarters of the dial. The last is 56, so
        // adding one stays below 60 and the time stays valid.
        for (int second = 0; second < 60; second += 7) {
            const HandAngles from = hand_angles(QTime(10, 9, second));
            const HandAngles to = hand_angles(QTime(10, 9, second + 1));
            std::vector<QRect> boxes;
            add_hand_boxes(boxes, center, from.second, hands.sec_s, 2);
            add_hand_boxes(boxes, center, to.second, hands.sec_s, 2);
            QTest::addRow("second hand %s at %d", size, second + 1) << boxes;
        }
        std::vector<QRect> boxes;
        // All the hands at both times go into one list, so boxes of different hands and of old and
        // new places overlap.
        for (const QTime &time : {QTime(10, 9, 59), QTime(10, 10, 0)}) {
            const HandAngles angles = hand_angles(time);
            add_hand_boxes(boxes, center, angles.second, hands.sec_s, 2);
            add_hand_boxes(boxes, center, angles.minute, hands.min_s, hands.mh);
            add_hand_boxes(boxes, center, angles.hour, hands.hour_s, hands.bh);
        }
        QTest::addRow("every hand %s", size) << boxes;
    }
}

// The reference is made by adding the boxes to a QRegion one at a time, the simple way to reach
// the same result.
void ClockWindowTest::region_of_boxes_is_their_union()
{
    QFETCH(std::vector<QRect>, boxes);

    QRegion united;
    for (const QRect &box : boxes)
        united += box;
    const QRegion region = region_of_boxes(boxes);
    // The symmetric difference holds the pixels that lie in just one of the two regions, so an
    // empty one means equal coverage.
    QVERIFY((region ^ united).isEmpty());
    // In the toolkit's own form: as few rectangles as its union makes, in the same order.
    QCOMPARE(region.rectCount(), united.rectCount());
    // With both ends given, std::equal also returns false for ranges of different length.
    QVERIFY(std::equal(region.begin(), region.end(), united.begin(), united.end()));
}

// Regions to cut the runs with: none, all, a miss, a single row, several pieces in one band, and
// the regions of real ticks.
void ClockWindowTest::runs_within_region_data()
{
    QTest::addColumn<QRegion>("region");

    QTest::newRow("nothing") << QRegion();
    // Reaches from -10 to 289, past all four edges of the 250 pixel picture, so cutting must leave
    // the runs whole.
    QTest::newRow("everything") << QRegion(-10, -10, 300, 300);
    QTest::newRow("beside the runs") << QRegion(200, 0, 20, 20);
    QTest::newRow("one row") << QRegion(0, 60, 120, 1);
    // The three overlap in height but not in width, so some rows of the region have two or three
    // separate stretches.
    QTest::newRow("bands of several pieces")
        << (QRegion(10, 10, 20, 80) + QRegion(40, 30, 5, 70) + QRegion(60, 0, 40, 50));
    ProgramState hands;
    hands.set_hand_dimensions(*find_size_tier(QStringLiteral("b")));
    for (int second = 0; second < 60; second += 11) {
        const HandAngles angles = hand_angles(QTime(4, 38, second));
        QTest::addRow("a tick at %d", second)
            << tick_region(QPoint(125, 125), angles, hand_angles(QTime(4, 38, second + 1)), hands);
    }
}

// Checks the special cut against QRegion's own intersection, which gives the same pixels but may
// split them into rectangles differently.
void ClockWindowTest::runs_within_region()
{
    QFETCH(QRegion, region);

    // The hour and minute hands and the cap as the tick keeps them: runs of covered pixels.
    ProgramState hands;
    hands.set_hand_dimensions(*find_size_tier(QStringLiteral("b")));
    QImage picture(250, 250, QImage::Format_Alpha8);
    // Zero alpha marks a pixel as uncovered, so covered_pixels finds just what is painted below.
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        for (const auto &[angle, width, length] :
             {std::tuple{145.0, hands.bh, hands.hour_s}, {228.0, hands.mh, hands.min_s}}) {
            painter.save();
            painter.setPen(QPen(Qt::black, width, Qt::SolidLine, Qt::RoundCap));
            painter.translate(125, 125);
            painter.rotate(angle);
            painter.drawLine(0, 0, 0, -length);
            painter.restore();
        }
        painter.setBrush(Qt::black);
        painter.drawEllipse(QPoint(124, 124), hands.cel, hands.cel);
    }
    const QRegion runs = covered_pixels(picture, QPoint(0, 0));
    // Guards against a nearly empty picture, for which the comparison would prove little.
    QVERIFY(runs.rectCount() > 100);

    const QRegion within = runs_within(runs, region);
    QVERIFY((within ^ (runs & region)).isEmpty());
    // The difference above ignores how pixels are grouped. This holds the result to single rows,
    // as the runs themselves are, where a QRegion operation could join equal rows into taller
    // rectangles.
    for (const QRect &rect : within)
        QCOMPARE(rect.height(), 1);
}

// Each step is a size code, a space and a time. One clock goes through all the steps of a row, so
// a picture wrongly kept from an earlier step shows up in a later one.
void ClockWindowTest::looks_as_drawn_in_order_data()
{
    // A design, and size codes and times shown one after the other by one clock.
    QTest::addColumn<QString>("clk");
    QTest::addColumn<QStringList>("steps");

    const QString two_layer = QStringLiteral("Двухслойные.png");
    QTest::newRow("seconds within a minute")
        << two_layer << QStringList{"b 10:10:00", "b 10:10:01", "b 10:10:30", "b 10:10:59"};
    // 12:00:00 and 00:00:00 put all the hands at the same angles, so the last picture must equal
    // the third.
    QTest::newRow("across minutes and noon")
        << two_layer
        << QStringList{"b 11:59:58", "b 11:59:59", "b 12:00:00", "b 12:01:00", "b 00:00:00"};
    // The hour and minute stay 07:45 while the length and width of the hands change, so hands kept
    // by the minute alone would be wrong after the first step.
    QTest::newRow("a size change keeps the minute")
        << two_layer << QStringList{"b 07:45:44", "m 07:45:45", "s 07:45:46", "b 07:45:47"};
    QTest::newRow("the clock set back")
        << two_layer << QStringList{"s 17:40:50", "s 08:10:20", "s 17:40:50"};
    // The hour and minute hands apart on a diagonal, where their picture is at its largest.
    for (const char design : {gold_design, square_design}) {
        // At 04:37 the hour hand stands at 120 + 18.5 = 138.5 degrees and the minute hand at 222,
        // both pointing into lower corners.
        QTest::addRow("%s, every size", design == gold_design ? "gold" : "square")
            << face_file(design, 'b')
            << QStringList{"b 04:37:15", "b 04:38:16", "m 10:07:40", "s 01:37:05", "b 07:22:50"};
    }
}

// Demands equality in every pixel between the clock's own painting, however it gets there, and the
// plain drawing by drawn_in_order.
void ClockWindowTest::looks_as_drawn_in_order()
{
    QFETCH(QString, clk);
    QFETCH(QStringList, steps);

    auto clock = make_clock(clk, QStringLiteral("b"));
    // The face is shown as this display needs it: opaque inside its shape without a compositor.
    bool composited = false;
    // The callback notes whether a compositor runs, and face_for_desktop needs that answer to
    // prepare the same face as the clock.
    follow_compositing(clock.get(), [&](bool running) { composited = running; });
    for (const QString &step : steps) {
        const QString size = step.section(QLatin1Char(' '), 0, 0);
        const QTime time = QTime::fromString(step.section(QLatin1Char(' '), 1), Qt::ISODate);
        // ChangeSize is skipped for an unchanged code, because even from "b" to "b" it loads the
        // face again, and these steps should continue with what the clock has kept.
        if (state.size != size)
            clock->ChangeSize(size);
        const qreal ratio = clock->devicePixelRatioF();
        const QPixmap face = face_for_desktop(
            load_face(state.base_path, clock->shown_face(), size, ratio), composited);
        clock->now = [time] { return time; };
        // QImage compares equal only when the formats match too, so the grab is converted to the
        // format that drawn_in_order uses.
        const QImage shown
            = clock->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QVERIFY2(shown == drawn_in_order(face, ratio, time, state), qPrintable(step));
    }
}

// Lets the running clock tick under a time source that advances with each call, then compares the
// real screen with a full drawing of the last time handed out.
void ClockWindowTest::tick_shows_one_time()
{
    // The time turns a second further at every look: a tick that painted a later second than the
    // one it made its repaint region for would leave pieces of hands on the screen.
    auto clock = make_clock(QStringLiteral("Двухслойные.png"), QStringLiteral("b"));
    bool composited = false;
    follow_compositing(clock.get(), [&](bool running) { composited = running; });
    const QTime start(10, 10, 0);
    // The time stands still while the window first appears, so paints caused by showing it don't
    // advance the count.
    clock->now = [start] { return start; };
    clock->show();
    QVERIFY(QTest::qWaitForWindowExposed(clock.get()));
    QTest::qWait(100);
    // The paint log, which measuring the clock's timing relies on, has a line for every paint.
    QLoggingCategory::setFilterRules(QStringLiteral("orlune.paint.debug=true"));
    // The message handler must be a plain function pointer, so its lambda can't capture; a static
    // variable is reachable without that. It is reset on the next line because it would keep its
    // value between calls.
    static int paint_lines;
    paint_lines = 0;
    // While this handler is installed, messages of other categories are dropped.
    const QtMessageHandler previous_handler
        = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &) {
              if (qstrcmp(context.category, "orlune.paint") == 0)
                  ++paint_lines;
          });
    int looks = 0;
    // If one tick asked for the time twice, once for the region and once for the painting, the two
    // answers would be a second apart and the screen would show it.
    clock->now = [&looks, start] { return start.addSecs(++looks); };
    QTRY_VERIFY_WITH_TIMEOUT(looks >= 3, 4500);
    QTest::qWait(100);
    // Held still from here, so that nothing painted later can turn it on.
    clock->now = [&looks, start] { return start.addSecs(looks); };
    qInstallMessageHandler(previous_handler);
    QLoggingCategory::setFilterRules(QString());
    QVERIFY2(
        paint_lines >= looks,
        qPrintable(QStringLiteral("%1 paint log lines for %2 ticks").arg(paint_lines).arg(looks)));

    // The last look handed out this time, so it is the one the screen must show now that the
    // source stands still.
    const QTime shown_time = start.addSecs(looks);
    const qreal ratio = clock->devicePixelRatioF();
    const QImage expected = drawn_in_order(
        face_for_desktop(load_face(state.base_path, clock->shown_face(), state.size, ratio),
                         composited),
        ratio, shown_time, state);
    // A failed check inside the lambda leaves only the lambda, so the caller has to ask whether
    // the test has failed before it goes on.
    const auto compare_screen = [&](const char *when) {
        const QImage shown = clock->screen()->grabWindow(clock->winId()).toImage();
        QCOMPARE(shown.size(), expected.size());
        int compared = 0;
        // The screen's pixels whose logical pixel lies in the window's shape.
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                // The mask is in logical pixels and the grab in device pixels: at ratio 1.5,
                // device column 3 belongs to logical column 2. Pixels outside the mask show
                // whatever is behind the window.
                if (!clock->mask().contains(QPoint(int(x / ratio), int(y / ratio))))
                    continue;
                // Inside the shape the face is opaque; the grab has no alpha to compare.
                QVERIFY2((shown.pixel(x, y) & RGB_MASK) == (expected.pixel(x, y) & RGB_MASK),
                         qPrintable(QStringLiteral("%1: (%2, %3) differs from %4")
                                        .arg(QLatin1String(when))
                                        .arg(x)
                                        .arg(y)
                                        .arg(shown_time.toString())));
                ++compared;
            }
        }
        // Without this, a mask that contains no pixel of the grab would pass unnoticed.
        QVERIFY(compared > 0);
    };
    compare_screen("after the ticks");
    if (QTest::currentTestFailed())
        return;

    // Uncovered again, the window shows what its back buffer holds: what the ticks painted there
    // must be what they put on the screen.
    QWidget cover;
    cover.setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
    cover.setAutoFillBackground(true);
    // The face and hands are not plain blue, so any part of the cover left on the screen counts as
    // a difference.
    cover.setPalette(QPalette(Qt::blue));
    cover.setGeometry(clock->geometry());
    cover.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cover));
    // Gives the window system time to put the cover on the screen; the wait after hiding does the
    // same for the clock underneath.
    QTest::qWait(100);
    cover.hide();
    QTest::qWait(200);
    compare_screen("uncovered");
}

// The window follows the pointer in just one case: the drag began with a left press and the left
// button alone is held during the move. Each other row breaks one of these conditions.
void ClockWindowTest::drag_data()
{
    QTest::addColumn<int>("pressed"); // 0: no press
    QTest::addColumn<int>("held");
    QTest::addColumn<bool>("moves");

    QTest::newRow("left press, left held") << int(Qt::LeftButton) << int(Qt::LeftButton) << true;
    QTest::newRow("left press, right held too")
        << int(Qt::LeftButton) << int(Qt::LeftButton | Qt::RightButton) << false;
    QTest::newRow("right press, then left held too")
        << int(Qt::RightButton) << int(Qt::LeftButton | Qt::RightButton) << false;
    QTest::newRow("right press, left held") << int(Qt::RightButton) << int(Qt::LeftButton) << false;
    QTest::newRow("no press, left held") << 0 << int(Qt::LeftButton) << false;
}

// Sends made-up mouse events straight to the window, so the real pointer plays no part.
void ClockWindowTest::drag()
{
    QFETCH(int, pressed);
    QFETCH(int, held);
    QFETCH(bool, moves);

    auto clock = make_clock(QStringLiteral("Золотые_часы.png"), QStringLiteral("b"));
    clock->show();
    QVERIFY(QTest::qWaitForWindowExposed(clock.get()));
    // Read after the window is exposed, because a window manager may place it elsewhere than
    // asked.
    const QPoint start = clock->pos();
    const QPoint grip(125, 60);
    const QByteArray before = file_bytes(state.file_path);

    if (pressed != 0) {
        // The first position is within the window, the second on the screen. Both describe the
        // same point, which is how a real event arrives.
        QMouseEvent press(QEvent::MouseButtonPress, grip, start + grip, Qt::MouseButton(pressed),
                          Qt::MouseButtons(pressed), Qt::NoModifier);
        QApplication::sendEvent(clock.get(), &press);
    }
    const QPoint delta(37, -21);
    // A move is caused by no button, so that argument is NoButton; the buttons held down come in
    // the next one.
    QMouseEvent move(QEvent::MouseMove, grip + delta, start + grip + delta, Qt::NoButton,
                     Qt::MouseButtons(held), Qt::NoModifier);
    QApplication::sendEvent(clock.get(), &move);

    QCOMPARE(clock->pos(), moves ? start + delta : start);
    // Dragging alone stores nothing.
    QCOMPARE(file_bytes(state.file_path), before);
}

// Checks that the release itself moves the window the last stretch, and that it ends the drag.
void ClockWindowTest::drag_ends_at_release()
{
    auto clock = make_clock(QStringLiteral("Золотые_часы.png"), QStringLiteral("b"));
    clock->show();
    QVERIFY(QTest::qWaitForWindowExposed(clock.get()));
    const QPoint start = clock->pos();
    const QPoint grip(125, 60);
    // Each delta counts from the grip at the press, not from the event before. The release at (40,
    // -27) must therefore leave the window that far from its start, not at the sum with the
    // earlier move, (70, -47).
    auto send = [&](QEvent::Type type, const QPoint &delta, Qt::MouseButtons held) {
        QMouseEvent event(type, grip + delta, start + grip + delta,
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                          Qt::NoModifier);
        QApplication::sendEvent(clock.get(), &event);
    };

    // The pointer's last stretch came with the release alone.
    send(QEvent::MouseButtonPress, QPoint(), Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(30, -20), Qt::LeftButton);
    // The left button is already up when a release arrives, so none is held.
    send(QEvent::MouseButtonRelease, QPoint(40, -27), Qt::NoButton);
    QCOMPARE(clock->pos(), start + QPoint(40, -27));

    // A release with no press before it ends no drag.
    send(QEvent::MouseButtonRelease, QPoint(90, 90), Qt::NoButton);
    QCOMPARE(clock->pos(), start + QPoint(40, -27));
}

// SaveCoord stores the window's position in both the file and the state, and ReturnCoord goes back
// to the one in the state.
void ClockWindowTest::save_and_return()
{
    auto clock = make_clock(QStringLiteral("Золотые_часы.png"), QStringLiteral("b"));
    clock->show();
    QVERIFY(QTest::qWaitForWindowExposed(clock.get()));

    clock->move(300, 200);
    clock->SaveCoord();
    SettingsDocument settings = settings_at(state.file_path);
    QCOMPARE(settings["x"].get<int>(), 300);
    QCOMPARE(settings["y"].get<int>(), 200);
    QCOMPARE(state.x, 300);
    QCOMPARE(state.y, 200);

    // A hand edit in between doesn't change where the clock returns to.
    settings["x"] = 5;
    QVERIFY(write_settings(state.file_path, settings));
    clock->move(20, 30);
    clock->ReturnCoord();
    QCOMPARE(clock->pos(), QPoint(300, 200));
    // The edited value is still there, so returning has not written the old position over it.
    QCOMPARE(settings_at(state.file_path)["x"].get<int>(), 5);
}

// ChangeSize puts the sized name into CLKN, unlike ChangeClock, which keeps the chosen one.
// Choosing "m" or "s" again does nothing when the name already has that size's ending, while "b"
// always loads and writes for a known face.
void ClockWindowTest::change_size_data()
{
    QTest::addColumn<QString>("clk");  // CLKN before
    QTest::addColumn<QString>("size"); // size before
    QTest::addColumn<QString>("nsize");
    QTest::addColumn<int>("sec_s");          // second hand after
    QTest::addColumn<QString>("clk_after");  // CLKN after
    QTest::addColumn<QString>("shown");      // the picture after, recorded in "cifer"
    QTest::addColumn<QString>("size_after"); // size code after, recorded in "size"
    QTest::addColumn<bool>("file_written");

    const QString gold = QStringLiteral("Золотые_часы.png");
    const QString gold_m = QStringLiteral("Золотые_часыD2.png");
    const QString gold_s = QStringLiteral("Золотые_часыM100.png");
    const QString square = QStringLiteral("Квадратные.png");
    const QString square_s = QStringLiteral("КвадратныеM100.png");
    const QString two_layer_m = QStringLiteral("ДвухслойныеD2.png");

    QTest::newRow("small to small: nothing loaded")
        << gold_m << "m"
        << "m" << 55 << gold_m << gold_m << "m" << false;
    QTest::newRow("medium to medium: nothing loaded")
        << square_s << "s"
        << "s" << 88 << square_s << square_s << "s" << false;
    QTest::newRow("large to large reloads") << gold << "b"
                                            << "b" << 110 << gold << gold << "b" << true;
    QTest::newRow("chosen at medium, to large") << square << "s"
                                                << "b" << 110 << square << square << "b" << true;
    // The code is already "m", but the name is still the base name, so the face is loaded and CLKN
    // turns into the D2 name.
    QTest::newRow("chosen at small, small again") << gold << "m"
                                                  << "m" << 55 << gold_m << gold_m << "m" << true;
    QTest::newRow("large to small") << gold << "b"
                                    << "m" << 55 << gold_m << gold_m << "m" << true;
    QTest::newRow("small to medium") << two_layer_m << "m"
                                     << "s" << 88 << QStringLiteral("ДвухслойныеM100.png")
                                     << QStringLiteral("ДвухслойныеM100.png") << "s" << true;
    QTest::newRow("medium to small") << gold_s << "s"
                                     << "m" << 55 << gold_m << gold_m << "m" << true;
    QTest::newRow("medium to large") << gold_s << "s"
                                     << "b" << 110 << gold << gold << "b" << true;
    // A name outside the catalogue has no picture for another size. The second hand still goes to
    // 88, while the name, the size code "b" and the file stay as they were.
    QTest::newRow("unknown face: only the hands change") << "Mine.png"
                                                         << "b"
                                                         << "s" << 88 << "Mine.png"
                                                         << "Mine.png"
                                                         << "b" << false;
    QTest::newRow("unknown size: nothing at all") << gold << "b"
                                                  << "xl" << 110 << gold << gold << "b" << false;
}

// Checks the hands, the names, the size code and the file apart from each other, since an unknown
// face changes the hands alone.
void ClockWindowTest::change_size()
{
    QFETCH(QString, clk);
    QFETCH(QString, size);
    QFETCH(QString, nsize);
    QFETCH(int, sec_s);
    QFETCH(QString, clk_after);
    QFETCH(QString, shown);
    QFETCH(QString, size_after);
    QFETCH(bool, file_written);

    auto clock = make_clock(clk, size);
    // The same values written in another layout show whether the file was written again.
    const QByteArray before
        = "{\"cifer\":\"" + clock->shown_face().toUtf8() + "\",\"size\":\"" + size.toUtf8() + "\"}";
    // Written after the clock is made, because the constructor writes the file itself and would
    // replace this layout.
    QVERIFY(put_file(state.file_path, before));

    clock->ChangeSize(nsize);
    QCOMPARE(state.sec_s, sec_s);
    QCOMPARE(state.CLKN, clk_after);
    QCOMPARE(state.size, size_after);
    QCOMPARE(clock->shown_face(), shown);
    if (file_written) {
        const SettingsDocument settings = settings_at(state.file_path);
        QCOMPARE(QString::fromStdString(settings["cifer"]), shown);
        QCOMPARE(QString::fromStdString(settings["size"]), size_after);
    } else {
        QCOMPARE(file_bytes(state.file_path), before);
    }
    // The resulting code must be a known one in every row; an unknown code asked for, such as
    // "xl", must not end up in the state.
    const SizeTier *tier = find_size_tier(size_after);
    QVERIFY(tier != nullptr);
    const FaceEntry *face = find_face(shown);
    // A face missing from the catalogue has no expected width, so the check is left out for it.
    if (face != nullptr)
        QCOMPARE(clock->width(), face->size_code == 'b' ? 250 : face->size_code == 's' ? 200 : 125);
}

// "side" tells which picture was used in place of the wanted one, and "recorded" which name went
// into the file. For Квадратные.png at "s" the window shows the gold face at 200, but the file
// names КвадратныеM100.png.
void ClockWindowTest::unloadable_faces_data()
{
    QTest::addColumn<QString>("clk");
    QTest::addColumn<QString>("size");
    QTest::addColumn<bool>("resources_present");
    QTest::addColumn<int>("side");
    QTest::addColumn<QString>("recorded");

    QTest::newRow("missing picture: gold of the same size")
        << "Квадратные.png"
        << "s" << true << 200 << "КвадратныеM100.png";
    QTest::newRow("unknown size: gold large") << "Квадратные.png"
                                              << "xl" << true << 250 << "Квадратные.png";
    // A picture does exist at this path, so a side of 125 shows that the gold one was taken
    // although the other could be read.
    QTest::newRow("path out of the resource folder") << "../outside.png"
                                                     << "m" << true << 125 << "../outside.png";
    QTest::newRow("absolute path") << "/tmp/outside.png"
                                   << "b" << true << 250 << "/tmp/outside.png";
    // With no pictures at all the dial is 250 wide whatever the size code says, here "m".
    QTest::newRow("no resource folder: a plain dial")
        << "Золотые_часы.png"
        << "m" << false << 250 << "Золотые_часыD2.png";
}

// Making the clock is the whole action: the constructor picks the face, falls back if it must, and
// records the name.
void ClockWindowTest::unloadable_faces()
{
    QFETCH(QString, clk);
    QFETCH(QString, size);
    QFETCH(bool, resources_present);
    QFETCH(int, side);
    QFETCH(QString, recorded);

    // A resource folder with only the gold pictures, and a picture just outside it.
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkdir(QStringLiteral("faces")));
    const QString faces = root.filePath(QStringLiteral("faces"));
    for (const char size_code : {'m', 's', 'b'}) {
        const QString gold = face_file(gold_design, size_code);
        QVERIFY(QFile::copy(QDir(QStringLiteral(ORLUNE_FACES_DIR)).filePath(gold),
                            QDir(faces).filePath(gold)));
    }
    // A side of 31 matches none of the expected ones, so loading this picture by mistake fails the
    // size check.
    QImage outside(31, 31, QImage::Format_ARGB32);
    outside.fill(Qt::blue);
    QVERIFY(outside.save(root.filePath(QStringLiteral("outside.png"))));
    QVERIFY(outside.save(QStringLiteral("/tmp/outside.png")));
    state.base_path = resources_present ? faces : root.filePath(QStringLiteral("gone"));

    auto clock = make_clock(clk, size);
    QCOMPARE(clock->size(), QSize(side, side));
    QVERIFY(clock->mask().contains(QPoint(side / 2, side / 2)));
    // What is recorded stays the name the clock would show.
    QCOMPARE(QString::fromStdString(settings_at(state.file_path)["cifer"]), recorded);
    QFile::remove(QStringLiteral("/tmp/outside.png"));
}

void ClockWindowTest::close_request_ends_program()
{
    auto clock = make_clock(QStringLiteral("Золотые_часы.png"), QStringLiteral("b"));
    clock->show();
    QVERIFY(QTest::qWaitForWindowExposed(clock.get()));
    std::optional<int> status;
    // Takes the place of the function from make_clock, which would fail the test at this point.
    clock->end_program = [&](int code) { status = code; };
    clock->close();
    // The status stays empty if the function is never called, and an empty optional doesn't equal
    // 0.
    QCOMPARE(status, 0);
}

// A null array means delete and write nothing back. "<missing>" is what file_bytes is expected to
// give for a file that isn't there, so a deleted file must leave no copy set aside.
void ClockWindowTest::settings_lost_while_running_data()
{
    QTest::addColumn<QByteArray>("replaced_by"); // null: the file is deleted
    QTest::addColumn<QByteArray>("set_aside");

    QTest::newRow("deleted") << QByteArray() << QByteArray("<missing>");
    QTest::newRow("broken") << QByteArray("{\"x\": ") << QByteArray("{\"x\": ");
}

// Loses the settings file after the clock has started, then saves a position, which needs a whole
// document to write to.
void ClockWindowTest::settings_lost_while_running()
{
    QFETCH(QByteArray, replaced_by);
    QFETCH(QByteArray, set_aside);

    auto clock = make_clock(QStringLiteral("Квадратные.png"), QStringLiteral("s"));
    clock->show();
    QVERIFY(QTest::qWaitForWindowExposed(clock.get()));
    // Removed after the clock was made, so the face and size that come back can't have been read
    // from the file.
    QFile::remove(state.file_path);
    if (!replaced_by.isNull())
        QVERIFY(put_file(state.file_path, replaced_by));

    clock->move(140, 160);
    clock->SaveCoord();

    // Rebuilt from what the clock shows, then changed; "auto" starts again from off.
    QCOMPARE(file_bytes(state.file_path),
             QByteArray("{\n  \"cifer\": \"\\u041a\\u0432\\u0430\\u0434\\u0440\\u0430\\u0442"
                        "\\u043d\\u044b\\u0435M100.png\",\n  \"x\": 140,\n  \"y\": 160,\n"
                        "  \"size\": \"s\",\n  \"auto\": \"off\"\n}"));
    // Text that can't be parsed is kept unchanged beside the settings, under the same name with
    // ".broken" added.
    QCOMPARE(file_bytes(state.file_path + QStringLiteral(".broken")), set_aside);
}

// A class with Q_OBJECT in a source file needs the output of moc included after its definition,
// hence the include that ends the file.
ORLUNE_WINDOW_TEST_MAIN(ClockWindowTest)
#include "tst_clock_window.moc"
