#include "window/local_time.h"

#include <QDateTime>
#include <QtTest>

#include <cstdlib>

// The hands follow the local time, also after the time zone changes while the clock runs.
class LocalTimeTest : public QObject
{
    Q_OBJECT

private slots:
    void follows_zone_change_data();
    void follows_zone_change();
    void cleanupTestCase() { unsetenv("TZ"); }
};

void LocalTimeTest::follows_zone_change_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<int>("offset_minutes"); // east of UTC

    QTest::newRow("UTC") << QByteArray("UTC0") << 0;
    QTest::newRow("five hours east") << QByteArray("<+05>-5") << 300;
    QTest::newRow("half hours west") << QByteArray("<-0930>9:30") << -570;
    QTest::newRow("back to UTC") << QByteArray("UTC0") << 0;
}

void LocalTimeTest::follows_zone_change()
{
    QFETCH(QByteArray, zone);
    QFETCH(int, offset_minutes);

    // The rows run one after another in one process: each sees the zone the row before left.
    setenv("TZ", zone.constData(), 1);
    const qint64 day_ms = 24 * 3600 * 1000;
    const qint64 expected
        = ((QDateTime::currentMSecsSinceEpoch() + offset_minutes * 60'000) % day_ms + day_ms)
          % day_ms;
    const QTime shown = local_time_now();
    QVERIFY(shown.isValid());
    const qint64 apart = qAbs(shown.msecsSinceStartOfDay() - expected);
    // A second apart at most, also across midnight.
    QVERIFY2(qMin(apart, day_ms - apart) < 1000,
             qPrintable(QStringLiteral("%1 shows %2")
                            .arg(QString::fromLatin1(zone), shown.toString(Qt::ISODateWithMs))));
}

QTEST_APPLESS_MAIN(LocalTimeTest)
#include "tst_local_time.moc"
