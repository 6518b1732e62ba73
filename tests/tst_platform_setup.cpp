/*
 * Pins which Qt variables the program sets for itself, given what the user's environment already
 * holds. Each row's variables go through platform_overrides, and the name and value pairs that
 * come back are sorted into three results and compared with the row.
 */
#include "app/platform_setup.h"
#include "test_support.h"

#include <QtTest>

using Variables = QStringList;

class PlatformSetupTest : public QObject
{
    Q_OBJECT

private slots:
    void overrides_data();
    void overrides();
};

void PlatformSetupTest::overrides_data()
{
    QTest::addColumn<Variables>("variables");
    QTest::addColumn<QString>("platform");        // QT_QPA_PLATFORM set by the program, or empty
    QTest::addColumn<bool>("gl_integration_off"); // QT_XCB_GL_INTEGRATION=none set

    const Variables x11{"DISPLAY=:0", "XDG_SESSION_TYPE=x11"};
    const Variables wayland{"DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0", "XDG_SESSION_TYPE=wayland"};
    // Takes the list by value, so the shared x11 and wayland lists stay unchanged for later rows.
    const auto with = [](Variables variables, const QString &entry) { return variables << entry; };

    QTest::newRow("X11 session") << x11 << "" << true;
    QTest::newRow("Wayland with XWayland") << wayland << "xcb" << true;
    QTest::newRow("Wayland, only the session type says so")
        << Variables{"DISPLAY=:1", "XDG_SESSION_TYPE=wayland"} << "xcb" << true;
    QTest::newRow("Wayland without XWayland")
        << Variables{"WAYLAND_DISPLAY=wayland-0", "XDG_SESSION_TYPE=wayland"} << "" << true;
    // This puts a second DISPLAY after ":0". The result differs from the plain Wayland row, so the
    // later entry has to count.
    QTest::newRow("Wayland with an empty DISPLAY") << with(wayland, "DISPLAY=") << "" << true;
    QTest::newRow("user forces native Wayland")
        << with(wayland, "QT_QPA_PLATFORM=wayland") << "" << true;
    // The platform is empty although xcb is in use: the column holds what the program adds, and it
    // adds nothing over the user's own choice.
    QTest::newRow("user forces xcb") << with(wayland, "QT_QPA_PLATFORM=xcb") << "" << true;
    QTest::newRow("user chose a GL integration")
        << with(x11, "QT_XCB_GL_INTEGRATION=xcb_glx") << "" << false;
    // A variable that is present but empty still counts as a choice, so no "none" is set over it.
    QTest::newRow("user asked for the default GL integration")
        << with(wayland, "QT_XCB_GL_INTEGRATION=") << "xcb" << false;
    QTest::newRow("no display at all") << Variables{} << "" << true;
    QTest::newRow("user chose about shared memory") << with(x11, "QT_XCB_NO_MITSHM=") << "" << true;
}

void PlatformSetupTest::overrides()
{
    QFETCH(Variables, variables);
    QFETCH(QString, platform);
    QFETCH(bool, gl_integration_off);

    QString set_platform;
    bool set_gl = false;
    bool set_no_shm = false;
    // A variable that is not returned leaves its result at the initial value, and an unknown name
    // fails the row, so a new override needs a branch here.
    for (const auto &[name, value] : platform_overrides(environment_of(variables))) {
        if (qstrcmp(name, "QT_QPA_PLATFORM") == 0)
            set_platform = QString::fromLatin1(value);
        else if (qstrcmp(name, "QT_XCB_GL_INTEGRATION") == 0)
            set_gl = value == "none";
        else if (qstrcmp(name, "QT_XCB_NO_MITSHM") == 0)
            set_no_shm = value == "1";
        else
            QFAIL(name);
    }
    QCOMPARE(set_platform, platform);
    QCOMPARE(set_gl, gl_integration_off);
    // Shared memory is left off unless the user said anything about it.
    QCOMPARE(set_no_shm, variables.filter(QStringLiteral("QT_XCB_NO_MITSHM=")).isEmpty());
}

QTEST_APPLESS_MAIN(PlatformSetupTest)
#include "tst_platform_setup.moc"
