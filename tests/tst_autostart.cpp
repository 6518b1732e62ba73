/*
 * Checks how switching the clock's autostart changes two things that belong together: the desktop
 * entry in the autostart folder and the "auto" value in the settings file. Before each row init
 * points HOME at a fresh folder; the switching tests then build a clock on a settings file there,
 * flip the switch and compare what is on disk. Two tests block one of the files and check that
 * enabling leaves the other as it is when autostart is off. The entry's path and content are also
 * checked without a clock.
 */
#include "autostart/autostart_entry.h"
#include "test_support.h"
#include "window/orlune.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class AutostartTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void entry_path_data();
    void entry_path();
    void entry_is_valid_for_the_desktop();
    void switching_data();
    void switching();
    void unwritable_autostart_folder();
    void unwritable_settings_file();
    void command_on_the_search_path_data();
    void command_on_the_search_path();

private:
    std::unique_ptr<QTemporaryDir> home;
    // Filled anew by make_clock; the tests read file_path from it to find the settings file, so it
    // means nothing before that call.
    ProgramState state;
    std::unique_ptr<Orlune> make_clock(const QByteArray &settings);
};

// QtTest runs this before every data row, so no row sees files left by another. With SNAP unset,
// the entry path doesn't depend on where the tests are started from.
void AutostartTest::init()
{
    home = std::make_unique<QTemporaryDir>();
    qputenv("HOME", home->path().toLocal8Bit());
    qunsetenv("SNAP");
}

// Gives a clock whose settings file holds just the keys in the given text, or null when that file
// can't be written. The text is parsed and written again, so on return the file has the program's
// own layout, not the caller's spacing.
std::unique_ptr<Orlune> AutostartTest::make_clock(const QByteArray &settings)
{
    state = ProgramState();
    state.base_path = QStringLiteral(ORLUNE_FACES_DIR);
    state.file_path = home->filePath(QStringLiteral("clkn.json"));
    state.CLKN = QStringLiteral("Золотые_часы.png");
    state.x = state.y = 50;
    if (!put_file(state.file_path, settings))
        return nullptr;
    auto clock = std::make_unique<Orlune>(state, state.x, state.y, QStringLiteral("b"));
    // What start-up wrote, so that each test sees only its own change.
    SettingsDocument document = settings_at(state.file_path);
    // Both keys go whether start-up or the caller put them there, so a test can't use "cifer" or
    // "size" in its own settings.
    document.erase("cifer");
    document.erase("size");
    write_settings(state.file_path, document);
    return clock;
}

void AutostartTest::entry_path_data()
{
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<QString>("path");

    QTest::newRow("home") << QStringList{"HOME=/home/anna"}
                          << "/home/anna/.config/autostart/orlune-orlune.desktop";
    QTest::newRow("snap: under HOME as the snap gives it")
        << QStringList{"SNAP=/snap/orlune/7", "HOME=/home/anna/snap/orlune/7",
                       "SNAP_USER_DATA=/home/anna/snap/orlune/7"}
        << "/home/anna/snap/orlune/7/.config/autostart/orlune-orlune.desktop";
}

void AutostartTest::entry_path()
{
    QFETCH(QStringList, variables);
    QFETCH(QString, path);
    // The variables come from the row and not from the process, so the HOME set by init plays no
    // part here.
    QCOMPARE(autostart_entry_path(environment_of(variables)), path);
}

void AutostartTest::entry_is_valid_for_the_desktop()
{
    const QString validator
        = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        QSKIP("desktop-file-validate (desktop-file-utils) is not installed");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("orlune-orlune.desktop"));
    QVERIFY(put_file(file, autostart_entry_content()));

    QProcess validate;
    validate.start(validator, {file});
    QVERIFY(validate.waitForFinished());
    const QByteArray output = validate.readAllStandardOutput() + validate.readAllStandardError();
    // The output is checked as well as the exit code, and is printed when the check fails.
    QVERIFY2(validate.exitCode() == 0 && !output.contains("error"), output.constData());
}

void AutostartTest::switching_data()
{
    QTest::addColumn<QString>("auto_before");
    QTest::addColumn<bool>("entry_before");
    QTest::addColumn<bool>("switch_on");
    QTest::addColumn<QString>("auto_after");
    QTest::addColumn<bool>("entry_after");

    QTest::newRow("on, no folder yet") << "off" << false << true << "on" << true;
    QTest::newRow("on again rewrites the entry") << "on" << true << true << "on" << true;
    QTest::newRow("off") << "on" << true << false << "off" << false;
    // With no entry to remove, switching off changes nothing, so "auto" stays "on".
    QTest::newRow("off after the entry was deleted by hand")
        << "on" << false << false << "on" << false;
}

void AutostartTest::switching()
{
    QFETCH(QString, auto_before);
    QFETCH(bool, entry_before);
    QFETCH(bool, switch_on);
    QFETCH(QString, auto_after);
    QFETCH(bool, entry_after);

    auto clock = make_clock("{\"x\": 1, \"auto\": \"" + auto_before.toUtf8() + "\", \"y\": 2}");
    QVERIFY(clock);
    const QString entry = autostart_entry_path();
    if (entry_before) {
        // The fresh HOME has no .config yet. Rows that skip this step leave it to enable_autostart
        // to make the folders.
        QVERIFY(QDir().mkpath(QFileInfo(entry).path()));
        QVERIFY(put_file(entry, "[Desktop Entry]\nstale"));
    }
    // Read after make_clock, which has already rewritten the file in the program's layout.
    const QByteArray settings_before = file_bytes(state.file_path);

    switch_on ? clock->enable_autostart() : clock->disable_autostart();

    QCOMPARE(QFileInfo::exists(entry), entry_after);
    if (entry_after) {
        QCOMPARE(file_bytes(entry), QByteArray("[Desktop Entry]\n"
                                               "Type=Application\n"
                                               "Exec=orlune\n"
                                               "StartupWMClass=orlune\n"
                                               "Hidden=false\n"
                                               "NoDisplay=false\n"
                                               "Name=Orlune\n"
                                               "Comment[ru]=Автозапуск часов\n"
                                               "Comment=Autostart orlune\n"));
        QVERIFY(!QFileInfo(entry).isExecutable());
    }
    // Holds for the last row alone: the first and third change "auto", and the second starts with
    // an entry.
    if (auto_after == auto_before && !entry_before)
        QCOMPARE(file_bytes(state.file_path), settings_before); // not touched at all
    // "auto" stands between "x" and "y" to show that a change keeps the order of the keys and the
    // other values: x stays 1 although the clock was made at 50.
    QCOMPARE(file_bytes(state.file_path), QByteArray("{\n  \"x\": 1,\n  \"auto\": \"")
                                              + auto_after.toUtf8() + "\",\n  \"y\": 2\n}");
}

void AutostartTest::unwritable_autostart_folder()
{
    // ~/.config/autostart is a plain file: nothing can be written there, and "auto" must not
    // claim otherwise.
    auto clock = make_clock("{\"auto\": \"off\"}");
    QVERIFY(QDir().mkpath(home->filePath(QStringLiteral(".config"))));
    QVERIFY(put_file(home->filePath(QStringLiteral(".config/autostart")), "mine"));
    clock->enable_autostart();
    QCOMPARE(file_bytes(state.file_path), QByteArray("{\n  \"auto\": \"off\"\n}"));
    // The file in the way must survive with its content.
    QCOMPARE(file_bytes(home->filePath(QStringLiteral(".config/autostart"))), QByteArray("mine"));
}

void AutostartTest::unwritable_settings_file()
{
    // The settings file can't be written after the clock started: the entry doesn't stay where
    // "auto" can't say it is there.
    auto clock = make_clock("{\"auto\": \"off\"}");
    QVERIFY(clock);
    QVERIFY(QFile::remove(state.file_path));
    // A folder now has the settings file's name, which stops writing even for root, whom file
    // permissions wouldn't stop. The file has to be removed first, or the folder can't be made.
    QVERIFY(QDir().mkpath(state.file_path + QStringLiteral("/in-the-way")));
    const QStringList said = lines_said([&clock] { clock->enable_autostart(); });
    QVERIFY(!QFileInfo::exists(autostart_entry_path()));
    // Exactly one line: the failed save is reported once and nothing else is said with it.
    QCOMPARE(said.size(), 1);
    QVERIFY2(said.first().endsWith(QLatin1String("the change is not saved")),
             qPrintable(said.first()));
}

void AutostartTest::command_on_the_search_path_data()
{
    QTest::addColumn<bool>("installed");
    QTest::newRow("installed: nothing to say") << true;
    QTest::newRow("not on PATH: one line says so") << false;
}

void AutostartTest::command_on_the_search_path()
{
    QFETCH(bool, installed);
    // The entry runs "orlune" from PATH: a folder with one, or with none.
    const QString bin = home->filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    if (installed) {
        const QString command = bin + QStringLiteral("/orlune");
        QVERIFY(put_file(command, "#!/bin/sh\n"));
        // Without the execute bit the file wouldn't count as a command. This comes after put_file
        // because it also takes away the owner's right to write.
        QVERIFY(QFile::setPermissions(command, QFile::ReadOwner | QFile::ExeOwner));
    }
    const QByteArray path = qgetenv("PATH");
    // PATH holds this one folder alone, so an orlune installed on the machine can't be found.
    qputenv("PATH", bin.toLocal8Bit());
    auto clock = make_clock("{\"auto\": \"off\"}");
    QVERIFY(clock);
    const QStringList said = lines_said([&clock] { clock->enable_autostart(); });
    // Restored before the comparisons, since a failed QCOMPARE leaves the function at once.
    qputenv("PATH", path);
    const QStringList expected
        = installed ? QStringList()
                    : QStringList{QStringLiteral(
                        "Orlune: the autostart entry runs \"orlune\", which is not on the command "
                        "search path (PATH): it starts the clock at login once the program is "
                        "installed")};
    QCOMPARE(said, expected);
    // The same in both rows: a missing command brings a message but doesn't stop autostart from
    // being switched on.
    QCOMPARE(file_bytes(state.file_path), QByteArray("{\n  \"auto\": \"on\"\n}"));
}

ORLUNE_WINDOW_TEST_MAIN(AutostartTest)
#include "tst_autostart.moc"
