#include "desktop/screen_placement.h"

#include <QtTest>

using Monitors = QVector<QRect>;

// Which places count as visible for a 250 pixel dial, over the monitor layouts users have.
class ScreenPlacementTest : public QObject
{
    Q_OBJECT

private slots:
    void visible_place_data();
    void visible_place();
    void default_position_data();
    void default_position();
    void layout_in_steps_data();
    void layout_in_steps();
};

void ScreenPlacementTest::visible_place_data()
{
    QTest::addColumn<Monitors>("monitors");
    QTest::addColumn<QPoint>("corner");
    QTest::addColumn<bool>("visible");

    const Monitors one{{0, 0, 1280, 800}};
    // The primary on the right at +1920+0, the other lower on the left at +0+600: an L whose
    // notch above the left monitor belongs to neither.
    const Monitors l_shaped{{1920, 0, 1920, 1080}, {0, 600, 1920, 1080}};
    // A 200 % laptop beside a 100 % monitor: Qt 5 keeps the monitors' device origins, so the
    // logical desktop has a gap between them.
    const Monitors mixed_scale{{0, 0, 1920, 1080}, {3840, 0, 1920, 1080}};
    const Monitors left_of_origin{{-1920, 0, 1920, 1080}, {0, 0, 1280, 800}};

    QTest::newRow("whole dial on the monitor") << one << QPoint(770, 10) << true;
    QTest::newRow("top left corner of the monitor") << one << QPoint(0, 0) << true;
    QTest::newRow("a sliver on the right edge") << one << QPoint(1270, 10) << false;
    QTest::newRow("a sliver on the bottom edge") << one << QPoint(100, 790) << false;
    QTest::newRow("a corner off the bottom left") << one << QPoint(-200, 700) << false;
    QTest::newRow("beyond the monitor") << one << QPoint(3000, 10) << false;
    QTest::newRow("exactly a quarter, centre on the corner pixel")
        << Monitors{{0, 0, 1000, 1000}} << QPoint(875, 875) << true;
    QTest::newRow("a pixel less than a quarter")
        << Monitors{{0, 0, 1000, 1000}} << QPoint(876, 876) << false;
    QTest::newRow("half off the left edge") << one << QPoint(-125, 300) << true;

    QTest::newRow("L: on the primary") << l_shaped << QPoint(3330, 10) << true;
    QTest::newRow("L: on the lower monitor") << l_shaped << QPoint(100, 700) << true;
    QTest::newRow("L: old default in the notch") << l_shaped << QPoint(1410, 10) << false;
    // More than a quarter of the dial lies on the two monitors, but its centre is in the notch.
    QTest::newRow("L: centre in the notch's corner") << l_shaped << QPoint(1700, 400) << false;
    QTest::newRow("L: across the seam, centre on the primary")
        << l_shaped << QPoint(1850, 300) << true;

    QTest::newRow("gap between scales") << mixed_scale << QPoint(2500, 100) << false;
    QTest::newRow("right of the gap") << mixed_scale << QPoint(3900, 100) << true;

    QTest::newRow("left of the origin") << left_of_origin << QPoint(-300, 100) << true;
    QTest::newRow("past the leftmost monitor") << left_of_origin << QPoint(-2100, 100) << false;
    QTest::newRow("across the origin") << left_of_origin << QPoint(-100, 500) << true;
    QTest::newRow("below the lower-right monitor, left monitor taller")
        << left_of_origin << QPoint(300, 900) << false;

    // The centre lies on a small monitor, the rest of the quarter on another.
    QTest::newRow("quarter made up of two monitors")
        << Monitors{{100, 100, 50, 50}, {0, 150, 250, 100}} << QPoint(0, 0) << true;
    QTest::newRow("centre on a small monitor alone")
        << Monitors{{100, 100, 50, 50}} << QPoint(0, 0) << false;
    QTest::newRow("no monitor: nowhere better") << Monitors{} << QPoint(5000, 5000) << true;
    QTest::newRow("a placeholder of no size: no monitor either")
        << Monitors{QRect()} << QPoint(5000, 5000) << true;
}

void ScreenPlacementTest::visible_place()
{
    QFETCH(Monitors, monitors);
    QFETCH(QPoint, corner);
    QFETCH(bool, visible);

    QCOMPARE(is_visible_place(QRect(corner, QSize(250, 250)), monitors), visible);
}

void ScreenPlacementTest::default_position_data()
{
    QTest::addColumn<QRect>("primary");
    QTest::addColumn<QPoint>("place");

    QTest::newRow("one monitor at the origin") << QRect(0, 0, 1920, 1080) << QPoint(1410, 10);
    QTest::newRow("primary on the right") << QRect(1920, 0, 1920, 1080) << QPoint(3330, 10);
    QTest::newRow("primary lower on the left") << QRect(0, 600, 1920, 1080) << QPoint(1410, 610);
    QTest::newRow("primary left of the origin")
        << QRect(-1280, -200, 1280, 1024) << QPoint(-510, -190);
}

void ScreenPlacementTest::default_position()
{
    QFETCH(QRect, primary);
    QFETCH(QPoint, place);

    QCOMPARE(::default_position(primary), place);
    // A 250 pixel dial there lies on the primary monitor.
    QVERIFY(is_visible_place(QRect(place, QSize(250, 250)), {primary}));
}

// The monitors change one step at a time, as the toolkit reports an X server's new layout: an
// output goes, then the other moves. Each step's first monitor is the primary one.
void ScreenPlacementTest::layout_in_steps_data()
{
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<QVector<Monitors>>("steps");
    QTest::addColumn<QPoint>("end");

    const QRect right(1920, 0, 1920, 1080);
    const QRect lower_left(0, 600, 1920, 1080);
    const QRect left(0, 0, 1920, 1080);
    const Monitors both{right, lower_left};

    QTest::newRow("the right monitor goes, then the left moves up")
        << QPoint(2500, 100) << QVector<Monitors>{{lower_left}, {left}} << QPoint(1410, 10);
    QTest::newRow("the left moves up first, then the right goes")
        << QPoint(2500, 100) << QVector<Monitors>{{right, left}, {left}} << QPoint(1410, 10);
    QTest::newRow("gone and back in steps: the saved place again")
        << QPoint(2500, 100) << QVector<Monitors>{{lower_left}, {left}, {lower_left}, both}
        << QPoint(2500, 100);
    QTest::newRow("a place on the monitor that stays doesn't move")
        << QPoint(100, 700) << QVector<Monitors>{{lower_left}, {lower_left}} << QPoint(100, 700);
    QTest::newRow("a place on the monitor that moves away is left")
        << QPoint(100, 1300) << QVector<Monitors>{{left}} << QPoint(1410, 10);
    // Every output gone for a moment (a dock unplugged, KWin at logout): the toolkit lists one
    // placeholder screen of no size until an output comes back.
    const Monitors placeholder{QRect()};
    QTest::newRow("every output gone: it keeps its place")
        << QPoint(2500, 100) << QVector<Monitors>{placeholder} << QPoint(2500, 100);
    QTest::newRow("every output gone and back: the same place")
        << QPoint(2500, 100) << QVector<Monitors>{placeholder, both} << QPoint(2500, 100);
    QTest::newRow("every output gone, then only the other: the default place there")
        << QPoint(2500, 100) << QVector<Monitors>{placeholder, {left}} << QPoint(1410, 10);
}

void ScreenPlacementTest::layout_in_steps()
{
    QFETCH(QPoint, start);
    QFETCH(QVector<Monitors>, steps);
    QFETCH(QPoint, end);

    const QSize dial(250, 250);
    KeptPlace kept{start, std::nullopt};
    for (const Monitors &monitors : steps)
        kept = keep_place(kept.corner, dial, kept.displaced_from, monitors, monitors.first());
    QCOMPARE(kept.corner, end);
    // Back where it was put, the clock waits for nothing.
    QCOMPARE(kept.displaced_from.has_value(), kept.corner != start);
}

QTEST_APPLESS_MAIN(ScreenPlacementTest)
#include "tst_screen_placement.moc"
