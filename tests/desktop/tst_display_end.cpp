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
    QTest::addColumn<QString>("error"); // as the clock's own line quotes it

    using Loss = std::optional<DisplayLoss>;
    // As Qt 5.15 and Qt 6 write them, the X11 line with the error xcb gave.
    QTest::newRow("the X server ended")
        << QStringLiteral("The X11 connection broke (error 1). Did the X11 server die?")
        << Loss(DisplayLoss::XServer) << QString();
    QTest::newRow("the compositor ended")
        << QStringLiteral("The Wayland connection broke. Did the Wayland compositor die?")
        << Loss(DisplayLoss::WaylandBroke) << QString();
    QTest::newRow("a protocol error")
        << QStringLiteral("The Wayland connection experienced a fatal error: Protocol error")
        << Loss(DisplayLoss::WaylandProtocol) << QStringLiteral("Protocol error");
    // Qt 6.8 waiting for a free buffer when the connection breaks: it ends the process after
    // these, also where it would otherwise reconnect.
    QTest::newRow("the compositor ended while Qt waited")
        << QStringLiteral("The Wayland connection broke during blocking read event. Did the "
                          "Wayland compositor die?")
        << Loss(DisplayLoss::WaylandBrokeWaiting) << QString();
    QTest::newRow("an error while Qt waited")
        << QStringLiteral("The Wayland connection experienced a fatal error during blocking read "
                          "event: Too many open files")
        << Loss(DisplayLoss::WaylandProtocol) << QStringLiteral("Too many open files");
    // Lines that only look alike go on to stderr as they are.
    QTest::newRow("Qt's reconnect attempt")
        << QStringLiteral("Attempting wayland reconnect") << Loss() << QString();
    QTest::newRow("the clock's own line")
        << display_gone_line(DisplayLoss::WaylandBroke) << Loss() << QString();
    QTest::newRow("the line quoted inside another")
        << QStringLiteral("qt.qpa: The Wayland connection broke.") << Loss() << QString();
    QTest::newRow("no display at start")
        << QStringLiteral("Failed to create wl_display (No such file or directory)") << Loss()
        << QString();
}

void DisplayEndTest::toolkit_lines()
{
    QFETCH(QString, line);
    QFETCH(std::optional<DisplayLoss>, loss);
    QFETCH(QString, error);
    QCOMPARE(display_loss(line), loss);
    if (loss) {
        const QString said = display_gone_line(*loss, line);
        QVERIFY2(said.startsWith(QLatin1String("Orlune: ")), qPrintable(said));
        QVERIFY2(!said.contains(QLatin1Char('\n')), qPrintable(said));
        if (!error.isEmpty())
            QVERIFY2(said.contains(QStringLiteral("(%1);").arg(error)), qPrintable(said));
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
