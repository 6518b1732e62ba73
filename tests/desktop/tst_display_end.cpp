#include "desktop/display_end.h"

#include <QtTest>

#include <cerrno>

#include <sys/socket.h>
#include <unistd.h>

Q_DECLARE_METATYPE(std::optional<DisplayLoss>)

// Which of the toolkit's lines on stderr say that the display has gone.
class DisplayEndTest : public QObject
{
    Q_OBJECT

private slots:
    void toolkit_lines_data();
    void toolkit_lines();
    void write_to_a_closed_display();
};

void DisplayEndTest::toolkit_lines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<std::optional<DisplayLoss>>("loss");

    using Loss = std::optional<DisplayLoss>;
    // As Qt 5.15 and Qt 6 write them, the X11 line with the error xcb gave.
    QTest::newRow("the X server ended")
        << QStringLiteral("The X11 connection broke (error 1). Did the X11 server die?")
        << Loss(DisplayLoss::XServer);
    QTest::newRow("the compositor ended")
        << QStringLiteral("The Wayland connection broke. Did the Wayland compositor die?")
        << Loss(DisplayLoss::WaylandBroke);
    QTest::newRow("a protocol error")
        << QStringLiteral("The Wayland connection experienced a fatal error: Protocol error")
        << Loss(DisplayLoss::WaylandProtocol);
    // Lines that only look alike go on to stderr as they are.
    QTest::newRow("Qt's reconnect attempt")
        << QStringLiteral("Attempting wayland reconnect") << Loss();
    QTest::newRow("the clock's own line") << display_gone_line(DisplayLoss::WaylandBroke) << Loss();
    QTest::newRow("the line quoted inside another")
        << QStringLiteral("qt.qpa: The Wayland connection broke.") << Loss();
    QTest::newRow("no display at start")
        << QStringLiteral("Failed to create wl_display (No such file or directory)") << Loss();
}

void DisplayEndTest::toolkit_lines()
{
    QFETCH(QString, line);
    QFETCH(std::optional<DisplayLoss>, loss);
    QCOMPARE(display_loss(line), loss);
    if (loss) {
        const QString said = display_gone_line(*loss, QStringLiteral("Protocol error"));
        QVERIFY2(said.startsWith(QLatin1String("Orlune: ")), qPrintable(said));
        QVERIFY2(!said.contains(QLatin1Char('\n')), qPrintable(said));
    }
}

// The X server ends under a clock about to send its next tick: the write fails and the clock lives
// on to say what happened, rather than being ended by SIGPIPE.
void DisplayEndTest::write_to_a_closed_display()
{
    end_when_display_goes({});
    int ends[2];
    QCOMPARE(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    close(ends[1]);
    const char request[] = "tick";
    const ssize_t written = write(ends[0], request, sizeof request);
    const int error = errno;
    close(ends[0]);
    QCOMPARE(written, ssize_t(-1));
    QCOMPARE(error, EPIPE);
}

QTEST_GUILESS_MAIN(DisplayEndTest)
#include "tst_display_end.moc"
