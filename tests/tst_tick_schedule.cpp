#include "window/tick_schedule.h"

#include <QtTest>

#include <random>

// Runs the clock's timer against a simulated wall clock for ten minutes: the timer fires
// `jitter_ms` early or late at random, a tick that paints takes `held_ms` (the CPU taken by other
// programs while it paints), and the system clock may be set at one moment.
class TickScheduleTest : public QObject
{
    Q_OBJECT

private slots:
    void each_second_painted_once_data();
    void each_second_painted_once();
    void plan_at_the_edges_data();
    void plan_at_the_edges();
};

void TickScheduleTest::each_second_painted_once_data()
{
    QTest::addColumn<int>("jitter_ms");
    QTest::addColumn<int>("held_ms");
    QTest::addColumn<qint64>("clock_set_by_ms"); // at the five-minute mark

    QTest::newRow("exact timer") << 0 << 0 << qint64(0);
    QTest::newRow("timer 1 ms off") << 1 << 0 << qint64(0);
    QTest::newRow("timer 20 ms off") << 20 << 0 << qint64(0);
    QTest::newRow("paint held up 5 ms") << 1 << 5 << qint64(0);
    QTest::newRow("paint held up into the next second") << 0 << 999 << qint64(0);
    QTest::newRow("clock set forward") << 1 << 0 << qint64(3600 * 1000 + 437);
    QTest::newRow("clock set back") << 1 << 0 << qint64(-(3600 * 1000 + 437));
    QTest::newRow("clock set back by half a second") << 1 << 0 << qint64(-500);
}

void TickScheduleTest::each_second_painted_once()
{
    QFETCH(int, jitter_ms);
    QFETCH(int, held_ms);
    QFETCH(qint64, clock_set_by_ms);

    std::mt19937 random(12345);
    std::uniform_int_distribution<int> jitter(-jitter_ms, jitter_ms);

    const qint64 start = 1'797'000'000'123;
    qint64 now = start;
    qint64 last_painted = -1;
    int interval = plan_tick(now, -1).next_interval_ms;
    QMap<qint64, int> paints; // second -> how often painted
    bool clock_set = false;

    while (now < start + 600'000 + (clock_set_by_ms > 0 ? clock_set_by_ms : 0)) {
        now += qMax(0, interval + jitter(random));
        bool just_set = false;
        if (!clock_set && now >= start + 300'000) {
            now += clock_set_by_ms;
            clock_set = just_set = true;
        }
        const TickPlan plan = plan_tick(now, last_painted);
        if (plan.paint) {
            last_painted = now / 1000;
            ++paints[last_painted];
            // As soon as the timer fires; right after the clock is set, the new time shows at
            // once, wherever in its second.
            QVERIFY2(just_set || now % 1000 <= tick_lead_ms + jitter_ms,
                     qPrintable(QStringLiteral("painted %1 ms into the second").arg(now % 1000)));
            now += held_ms;
        }
        interval = next_tick_ms(now, last_painted);
        QVERIFY(interval >= 0 && interval <= 1000 + tick_lead_ms);
    }

    // Every second from the first to the last is painted once, apart from those the clock
    // skipped when set forward; set back, the seconds shown again are painted again once.
    int painted_twice = 0;
    for (auto it = paints.cbegin(); it != paints.cend(); ++it)
        painted_twice += it.value() > 1;
    const qint64 first = paints.firstKey(), last = paints.lastKey();
    if (clock_set_by_ms >= 0) {
        QCOMPARE(painted_twice, 0);
        QCOMPARE(qint64(paints.size()), last - first + 1 - clock_set_by_ms / 1000);
    } else {
        QCOMPARE(qint64(paints.size()), last - first + 1);
        QVERIFY(painted_twice <= (-clock_set_by_ms + 999) / 1000 + 1);
    }
}

void TickScheduleTest::plan_at_the_edges_data()
{
    QTest::addColumn<qint64>("now_ms");
    QTest::addColumn<qint64>("last_painted");
    QTest::addColumn<bool>("paint");
    QTest::addColumn<int>("interval");

    QTest::newRow("on time") << qint64(10'001) << qint64(9) << true << 1000;
    QTest::newRow("late in the second") << qint64(10'700) << qint64(9) << true << 301;
    QTest::newRow("early: the old second again") << qint64(9'998) << qint64(9) << false << 3;
    QTest::newRow("a second skipped by a stall") << qint64(12'010) << qint64(10) << true << 991;
}

void TickScheduleTest::plan_at_the_edges()
{
    QFETCH(qint64, now_ms);
    QFETCH(qint64, last_painted);
    QFETCH(bool, paint);
    QFETCH(int, interval);

    const TickPlan plan = plan_tick(now_ms, last_painted);
    QCOMPARE(plan.paint, paint);
    QCOMPARE(plan.next_interval_ms, interval);
}

QTEST_APPLESS_MAIN(TickScheduleTest)
#include "tst_tick_schedule.moc"
