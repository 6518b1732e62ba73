#include "test_support.h"
#include "window/clock_accessible.h"
#include "window/orlune.h"

#include <QAccessible>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class ClockAccessibleTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void time_text_data();
    void time_text();
    void reads_as_an_image_that_says_the_time();

private:
    std::unique_ptr<QTemporaryDir> config;
    ProgramState state;
};

void ClockAccessibleTest::init()
{
    config = std::make_unique<QTemporaryDir>();
    state = ProgramState();
    state.base_path = QStringLiteral(ORLUNE_FACES_DIR);
    state.config_dir = config->path();
    state.file_path = config->filePath(QStringLiteral("clkn.json"));
    QVERIFY(put_file(state.file_path, "{\"auto\": \"off\"}"));
    state.CLKN = QStringLiteral("Золотые_часы.png");
    state.size = QStringLiteral("b");
}

void ClockAccessibleTest::time_text_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QTime>("time");
    // A pattern: Qt 6.8's locale data puts a narrow no-break space before AM and PM.
    QTest::addColumn<QString>("text");

    // The C locale's short format has seconds; a text told once a minute has none.
    QTest::newRow("C") << "C" << QTime(14, 5, 33) << "14:05";
    QTest::newRow("en_US, afternoon") << "en_US" << QTime(14, 5, 33) << "2:05\\sPM";
    QTest::newRow("en_US, midnight") << "en_US" << QTime(0, 0, 59) << "12:00\\sAM";
    QTest::newRow("ru_RU") << "ru_RU" << QTime(9, 41, 0) << "09:41";
    QTest::newRow("de_DE") << "de_DE" << QTime(23, 59, 59) << "23:59";
}

void ClockAccessibleTest::time_text()
{
    QFETCH(QString, locale);
    QFETCH(QTime, time);
    QFETCH(QString, text);
    const QString shown = shown_time_text(time, QLocale(locale));
    const QRegularExpression pattern(QLatin1Char('^') + text + QLatin1Char('$'),
                                     QRegularExpression::UseUnicodePropertiesOption);
    QVERIFY2(pattern.match(shown).hasMatch(), qPrintable(shown));
}

// That the time is told anew when the minute changes, and only then, is seen through AT-SPI
// (atspi_clock.sh): Qt tells events only while a screen reader has turned its bridge on.
void ClockAccessibleTest::reads_as_an_image_that_says_the_time()
{
    Orlune clock(state, 100, 100, state.size);
    clock.end_program = [](int) { QFAIL("the program must not end here"); };
    clock.now = [] { return QTime(10, 41, 20); };

    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&clock);
    QVERIFY(accessible != nullptr);
    QCOMPARE(accessible->role(), QAccessible::Graphic);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Orlune"));
    // The tests run in the C locale.
    QCOMPARE(accessible->text(QAccessible::Description), QStringLiteral("10:41"));
    QVERIFY(accessible->state().focusable);
}

ORLUNE_WINDOW_TEST_MAIN(ClockAccessibleTest)
#include "tst_clock_accessible.moc"
