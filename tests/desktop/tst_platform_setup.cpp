/*
 * Checks, row by row, how choose_platform turns a list of environment variables and the outcome of
 * looking at the displays into a platform choice. Each data row gives both inputs and the expected
 * result; choice() feeds them in, sorts the returned overrides into local flags and compares these
 * with the row. The Wayland results go in as plain values, but the X display goes in as a
 * callback, so that a row can also tell whether it was asked at all. No row opens a real display.
 */
#include "desktop/platform_setup.h"
#include "test_support.h"

#include <QtTest>

using Variables = QStringList;

class PlatformSetupTest : public QObject
{
    Q_OBJECT

private slots:
    void choice_data();
    void choice();
};

// What the looks at the displays found: which displays opened, and whether the compositor
// offers a layer shell the clock can use.
struct Looks
{
    // The Wayland display opened. Rows fill this struct by position: wayland, layer_shell, x.
    bool wayland;
    bool layer_shell;
    // What the X callback returns when it is asked; a row may set it to true and still expect that
    // nobody asks.
    bool x;
};
// QFETCH and addColumn carry values through QVariant's type system, which Qt 5 lets a custom
// struct enter only by this declaration, outside any function and ahead of its first use.
Q_DECLARE_METATYPE(Looks)

void PlatformSetupTest::choice_data()
{
    QTest::addColumn<Variables>("variables");
    QTest::addColumn<Looks>("looks");
    // Empty also where the user's own QT_QPA_PLATFORM decides, since the program then adds no
    // override of its own.
    QTest::addColumn<QString>("platform");        // QT_QPA_PLATFORM set by the program, or empty
    QTest::addColumn<bool>("layer_surface");      // the clock is a layer surface
    QTest::addColumn<bool>("gl_integration_off"); // QT_XCB_GL_INTEGRATION=none set
    // Compared whole, so any change to the wording of the message has to be made here too.
    QTest::addColumn<QString>("no_display");      // the line when nothing opens, or empty
    // The X display was connected to: on Wayland that can start XWayland for the whole session.
    QTest::addColumn<bool>("x_looked");

    const Variables x11{"DISPLAY=:0", "XDG_SESSION_TYPE=x11"};
    const Variables wayland{"DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0", "XDG_SESSION_TYPE=wayland"};
    const Variables no_xwayland{"WAYLAND_DISPLAY=wayland-0", "XDG_SESSION_TYPE=wayland"};
    // Takes the list by value, so the shared base lists stay as they are. An entry may repeat a
    // name already in the list, as "DISPLAY=" does below, and the row then expects the later one
    // to count.
    const auto with = [](Variables variables, const QString &entry) { return variables << entry; };
    const Looks all{true, true, true};
    const Looks no_layer_shell{true, false, true};
    const Looks only_wayland{true, false, false};
    const Looks only_x{false, false, true};
    const Looks nothing{false, false, false};

    QTest::newRow("X11 session") << x11 << only_x << "" << false << true << "" << true;
    // X would open here too, but the layer shell settles the choice first, so the X display must
    // stay unasked.
    QTest::newRow("Wayland with layer shell")
        << wayland << all << "wayland" << true << true << "" << false;
    QTest::newRow("Wayland with layer shell, no XWayland")
        << no_xwayland << Looks{true, true, false} << "wayland" << true << true << "" << false;
    // Without a layer shell the clock prefers xcb, and that takes a look at X to be sure it opens.
    QTest::newRow("Wayland with XWayland")
        << wayland << no_layer_shell << "xcb" << false << true << "" << true;
    QTest::newRow("Wayland, only the session type says so")
        << Variables{"DISPLAY=:1", "XDG_SESSION_TYPE=wayland"} << only_x << "xcb" << false << true
        << "" << true;
    QTest::newRow("Wayland without XWayland")
        << no_xwayland << only_wayland << "wayland" << false << true << "" << false;
    QTest::newRow("Wayland with an empty DISPLAY")
        << with(wayland, "DISPLAY=") << only_wayland << "wayland" << false << true << "" << false;
    // DISPLAY is set, so X is asked; when it fails, the choice falls back to native Wayland as a
    // plain window.
    QTest::newRow("Wayland, XWayland named but gone")
        << wayland << only_wayland << "wayland" << false << true << "" << true;
    QTest::newRow("Wayland socket gone, XWayland there")
        << wayland << only_x << "xcb" << false << true << "" << true;
    // X would open and there is no layer shell, yet the forced platform stands and X isn't asked.
    QTest::newRow("user forces native Wayland")
        << with(wayland, "QT_QPA_PLATFORM=wayland") << no_layer_shell << "" << false << true << ""
        << false;
    QTest::newRow("user forces native Wayland, layer shell there")
        << with(wayland, "QT_QPA_PLATFORM=wayland") << all << "" << true << true << "" << false;
    QTest::newRow("user forces xcb")
        << with(wayland, "QT_QPA_PLATFORM=xcb") << all << "" << false << true << "" << true;
    // With a list the toolkit picks the platform, so no layer surface is expected even though the
    // compositor offers one.
    QTest::newRow("user lists platforms") << with(wayland, "QT_QPA_PLATFORM=wayland;xcb") << all
                                          << "" << false << true << "" << false;
    QTest::newRow("user chose a GL integration") << with(x11, "QT_XCB_GL_INTEGRATION=xcb_glx")
                                                 << only_x << "" << false << false << "" << true;
    // An empty value still counts as the user's word: choice() looks for the name with its equals
    // sign, and then expects no shared memory override.
    QTest::newRow("user chose about shared memory")
        << with(x11, "QT_XCB_NO_MITSHM=") << only_x << "" << false << true << "" << true;
    QTest::newRow("user chose a Wayland buffer integration")
        << with(wayland, "QT_WAYLAND_CLIENT_BUFFER_INTEGRATION=wayland-egl") << all << "wayland"
        << true << true << "" << false;
    // Set but empty is a choice as well, so the program must not put "none" over it.
    QTest::newRow("user asked for the default GL integration")
        << with(wayland, "QT_XCB_GL_INTEGRATION=") << no_layer_shell << "xcb" << false << false
        << "" << true;
    // A launcher hands the clock its connection; the look goes through WAYLAND_DISPLAY where it
    // is set, and without it claims only that the display opens.
    QTest::newRow("connection handed over, no display named")
        << Variables{"WAYLAND_SOCKET=5"} << only_wayland << "wayland" << false << true << ""
        << false;
    QTest::newRow("connection handed over, layer shell seen through WAYLAND_DISPLAY")
        << with(no_xwayland, "WAYLAND_SOCKET=5") << Looks{true, true, false} << "wayland" << true
        << true << "" << false;
    QTest::newRow("connection handed over, X display named")
        << Variables{"WAYLAND_SOCKET=5", "DISPLAY=:0"} << no_layer_shell << "xcb" << false << true
        << "" << true;
    QTest::newRow("connection handed over, forced native Wayland")
        << Variables{"WAYLAND_SOCKET=5", "QT_QPA_PLATFORM=wayland"} << only_wayland << "" << false
        << true << "" << false;
    QTest::newRow("empty WAYLAND_SOCKET hands over nothing")
        << Variables{"WAYLAND_SOCKET=", "DISPLAY=:0"} << only_x << "" << false << true << ""
        << true;

    QTest::newRow("dead Wayland socket, no DISPLAY")
        << Variables{"WAYLAND_DISPLAY=gone-0"} << nothing << "" << false << true
        << "Orlune: can't open the Wayland display \"gone-0\"; no display to show the clock on"
        << false;
    QTest::newRow("neither display opens")
        << wayland << nothing << "" << false << true
        << "Orlune: can't open the Wayland display \"wayland-0\" nor the X display \":0\"; no "
           "display to show the clock on"
        << true;
    QTest::newRow("X display gone") << x11 << nothing << "" << false << true
                                    << "Orlune: can't open the X display \":0\"; no display to "
                                       "show the clock on"
                                    << true;
    // With DISPLAY unset there is nothing to connect to, so X isn't asked, but the line still
    // names it as what is lacking.
    QTest::newRow("no display at all")
        << Variables{} << nothing << "" << false << true
        << "Orlune: can't open an X display (DISPLAY is not set); no display to show the clock on"
        << false;
    // X would open, but a platform forced by the user gets no fallback, and the line names only
    // the display that was forced.
    QTest::newRow("forced wayland, socket gone")
        << with(wayland, "QT_QPA_PLATFORM=wayland") << only_x << "" << false << true
        << "Orlune: can't open the Wayland display \"wayland-0\"; no display to show the clock on"
        << false;
    QTest::newRow("forced xcb, X gone")
        << with(wayland, "QT_QPA_PLATFORM=xcb") << only_wayland << "" << false << true
        << "Orlune: can't open the X display \":0\"; no display to show the clock on" << true;
    // The list allows xcb as second choice, so X is asked once Wayland fails, and its success
    // keeps the line empty.
    QTest::newRow("user lists platforms, Wayland gone")
        << with(wayland, "QT_QPA_PLATFORM=wayland;xcb") << only_x << "" << false << true << ""
        << true;
    QTest::newRow("user lists platforms, neither opens")
        << with(wayland, "QT_QPA_PLATFORM=wayland;xcb") << nothing << "" << false << true
        << "Orlune: can't open the Wayland display \"wayland-0\" nor the X display \":0\"; no "
           "display to show the clock on"
        << true;
    // Neither display matters to such a platform, so nothing opening is no reason for a message.
    QTest::newRow("another platform is the toolkit's to try")
        << Variables{"QT_QPA_PLATFORM=offscreen"} << nothing << "" << false << true << "" << false;
}

void PlatformSetupTest::choice()
{
    QFETCH(Variables, variables);
    QFETCH(Looks, looks);
    QFETCH(QString, platform);
    QFETCH(bool, layer_surface);
    QFETCH(bool, gl_integration_off);
    QFETCH(QString, no_display);
    QFETCH(bool, x_looked);

    bool x_asked = false;
    // Asking twice ends the whole run through qFatal, because QFAIL's bare return doesn't fit a
    // lambda that returns a bool.
    const auto x_opens = [&] {
        if (x_asked)
            qFatal("the X display was looked at twice");
        x_asked = true;
        return looks.x;
    };
    const PlatformChoice choice
        = choose_platform(environment_of(variables), {looks.wayland, looks.layer_shell, x_opens});
    // These start as "not overridden", so an override that is absent compares the same as one with
    // an unexpected value in the three flags. A variable name not listed below fails the row.
    QString set_platform;
    bool set_gl = false;
    bool set_no_shm = false;
    bool set_no_buffer_integration = false;
    for (const auto &[name, value] : choice.overrides) {
        if (qstrcmp(name, "QT_QPA_PLATFORM") == 0)
            set_platform = QString::fromLatin1(value);
        else if (qstrcmp(name, "QT_XCB_GL_INTEGRATION") == 0)
            set_gl = value == "none";
        else if (qstrcmp(name, "QT_XCB_NO_MITSHM") == 0)
            set_no_shm = value == "1";
        else if (qstrcmp(name, "QT_WAYLAND_CLIENT_BUFFER_INTEGRATION") == 0)
            set_no_buffer_integration = value == "none";
        else
            QFAIL(name);
    }
    QCOMPARE(set_platform, platform);
    QCOMPARE(choice.layer_surface, layer_surface);
    QCOMPARE(set_gl, gl_integration_off);
    QCOMPARE(choice.no_display, no_display);
    // Fails both ways: on a needless look, which could start XWayland, and on a look left out.
    QCOMPARE(x_asked, x_looked);
    // Shared memory is left off unless the user said anything about it.
    QCOMPARE(set_no_shm, variables.filter(QStringLiteral("QT_XCB_NO_MITSHM=")).isEmpty());
    // So is Qt's GL buffer integration on Wayland.
    QCOMPARE(set_no_buffer_integration,
             variables.filter(QStringLiteral("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION=")).isEmpty());
}

// Makes no application object, so Qt loads no platform plugin and the test runs on machines
// without a display.
QTEST_APPLESS_MAIN(PlatformSetupTest)
#include "tst_platform_setup.moc"
