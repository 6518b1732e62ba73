/*
 * Feeds made-up resource text and environment variables to xft_dpi() and high_dpi_overrides(), so
 * no display is needed. Each row of desktop_dpi_data() drives one run of desktop_dpi(), which
 * checks the number read and then the QT_FONT_DPI override, expected as 96 only where a server was
 * reached, gave no usable Xft.dpi and the user set no value.
 */
#include "desktop/high_dpi.h"
#include "test_support.h"

#include <QtTest>

// The scale the clock takes from the desktop under Qt 5 on X11.
class HighDpiTest : public QObject
{
    Q_OBJECT

private slots:
    void desktop_dpi_data();
    void desktop_dpi();
};

void HighDpiTest::desktop_dpi_data()
{
    QTest::addColumn<QByteArray>("resources"); // "<no X server>": none reached
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<double>("dpi");          // Xft.dpi read, 0: none
    QTest::addColumn<QByteArray>("font_dpi"); // QT_FONT_DPI set by the program, or empty

    const QByteArray xfce = "Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n";
    QTest::newRow("GNOME or Xfce at 150 %")
        << QByteArray("Xft.dpi:\t144\n") << QStringList() << 144.0 << QByteArray();
    QTest::newRow("among other resources") << xfce << QStringList() << 192.0 << QByteArray();
    QTest::newRow("a fraction, spaces, no newline")
        << QByteArray("  Xft.dpi :  120.5") << QStringList() << 120.5 << QByteArray();
    QTest::newRow("at 100 %") << QByteArray("Xft.dpi: 96\n") << QStringList() << 96.0
                              << QByteArray();
    // Without the desktop's own setting Qt 5 would scale by the server's resolution.
    QTest::newRow("no resources at all")
        << QByteArray() << QStringList() << 0.0 << QByteArray("96");
    // Both 144s belong to names that merely resemble Xft.dpi, so neither may be taken and 96 is
    // expected.
    QTest::newRow("other resources only")
        << QByteArray("Xcursor.size: 24\n*dpi: 144\nXft.dpis: 144\n") << QStringList() << 0.0
        << QByteArray("96");
    QTest::newRow("not a number") << QByteArray("Xft.dpi: large\n") << QStringList() << 0.0
                                  << QByteArray("96");
    // The dpi column can't tell a zero that was read from none at all; the expected 96 shows that
    // zero counts as no setting.
    QTest::newRow("zero") << QByteArray("Xft.dpi: 0\n") << QStringList() << 0.0 << QByteArray("96");
    QTest::newRow("the user's QT_FONT_DPI stays")
        << QByteArray() << QStringList{"QT_FONT_DPI=120"} << 0.0 << QByteArray();
    QTest::newRow("no X server reached")
        << QByteArray("<no X server>") << QStringList() << 0.0 << QByteArray();
}

void HighDpiTest::desktop_dpi()
{
    QFETCH(QByteArray, resources);
    QFETCH(QStringList, variables);
    QFETCH(double, dpi);
    QFETCH(QByteArray, font_dpi);

    // The marker text becomes std::nullopt below, which keeps an unreached server apart from one
    // with empty resources: the first expects no override, the second 96.
    const bool reached = resources != "<no X server>";
    if (reached)
        QCOMPARE(xft_dpi(resources).value_or(0), dpi);
    const auto overrides = high_dpi_overrides(environment_of(variables),
                                              reached ? std::optional(resources) : std::nullopt);
    // Stays empty when there are no overrides, which equals the empty font_dpi of such rows.
    QByteArray set;
    for (const auto &[name, value] : overrides) {
        QCOMPARE(QByteArray(name), QByteArray("QT_FONT_DPI"));
        set = value;
    }
    QCOMPARE(set, font_dpi);
}

QTEST_APPLESS_MAIN(HighDpiTest)
#include "tst_high_dpi.moc"
