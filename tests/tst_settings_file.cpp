/*
 * Checks the settings file from bytes to document and back: parsing, formatting, writing, updating
 * in place and setting a broken file aside. The tests put bytes into a temporary folder, call a
 * settings function and compare the bytes, permissions or names it leaves. Tests that use
 * clkn.json in the shared folder first remove or overwrite what an earlier test or row left there.
 * Those that look at .broken names work in a folder of their own.
 */
#include "app/settings_file.h"
#include "app/startup.h"
#include "test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

class SettingsFileTest : public QObject
{
    Q_OBJECT

private slots:
    void written_format_data();
    void written_format();
    void unusable_bytes_data();
    void unusable_bytes();
    void byte_order_mark_is_dropped();
    void new_file_permissions_follow_umask();
    void existing_file_keeps_permissions();
    void symbolic_link_stays_a_link();
    void failed_write_keeps_old_bytes();
    void write_into_missing_folder_fails();
    void broken_files_are_numbered();
    void update_rebuilds_a_lost_file_data();
    void update_rebuilds_a_lost_file();
    void update_leaves_unreadable_path_alone();

private:
    QTemporaryDir dir;
    QString path(const char *name = "clkn.json") const { return dir.filePath(QLatin1String(name)); }
};

using Change = std::function<void(SettingsDocument &)>;
Q_DECLARE_METATYPE(Change)

void SettingsFileTest::written_format_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<Change>("change");
    QTest::addColumn<QByteArray>("after");

    // The default x is the monitor's width less 510, here 1366 - 510 = 856, and y is 10. The null
    // bytes mean that no file exists beforehand.
    QTest::newRow("defaults of a 1366 pixel monitor")
        << QByteArray()
        << Change([](SettingsDocument &d) { d = default_settings(QRect(0, 0, 1366, 768)); })
        << QByteArray("{\n  \"cifer\": \"") + gold_escaped
               + "\",\n  \"x\": 856,\n  \"y\": 10,\n  \"size\": \"b\",\n  \"auto\": \"off\"\n}";

    // The output is pure ASCII. 😀 is U+1F600, beyond 16 bits, so it becomes the surrogate pair
    // d83d de00, and the DEL byte is escaped as well. cifer gets a new value but keeps its first
    // place.
    QTest::newRow("hand-edited: order kept, nested members re-indented, text escaped")
        << QByteArray("{\"cifer\":\"Квадратные.png\", \"note\": {\"list\":[1, 2.5, \"дом\", {}],"
                      " \"empty\": [], \"\\u00e9t\\u00e9\": null},\n\"x\": -20,\"y\":10,"
                      "\"size\":\"s\",\"auto\":\"on\", \"😀\":true, \"tab\\t\\\"q\\\"\": \"\x7f\"}")
        << Change([](SettingsDocument &d) { d["cifer"] = "КвадратныеM100.png"; })
        << QByteArray("{\n"
                      "  \"cifer\": \"\\u041a\\u0432\\u0430\\u0434\\u0440\\u0430\\u0442\\u043d"
                      "\\u044b\\u0435M100.png\",\n"
                      "  \"note\": {\n"
                      "    \"list\": [\n"
                      "      1,\n"
                      "      2.5,\n"
                      "      \"\\u0434\\u043e\\u043c\",\n"
                      "      {}\n"
                      "    ],\n"
                      "    \"empty\": [],\n"
                      "    \"\\u00e9t\\u00e9\": null\n"
                      "  },\n"
                      "  \"x\": -20,\n"
                      "  \"y\": 10,\n"
                      "  \"size\": \"s\",\n"
                      "  \"auto\": \"on\",\n"
                      "  \"\\ud83d\\ude00\": true,\n"
                      "  \"tab\\t\\\"q\\\"\": \"\\u007f\"\n"
                      "}");

    QTest::newRow("missing members are appended in the order they are set")
        << QByteArray("{\"auto\": \"off\", \"x\": 1}") << Change([](SettingsDocument &d) {
               d["cifer"] = "a.png";
               d["size"] = "m";
           })
        << QByteArray("{\n  \"auto\": \"off\",\n  \"x\": 1,\n  \"cifer\": \"a.png\",\n"
                      "  \"size\": \"m\"\n}");

    QTest::newRow("size without a value is null, in its place")
        << QByteArray("{\"size\": \"b\", \"auto\": \"off\"}")
        << Change([](SettingsDocument &d) { d["size"] = nullptr; })
        << QByteArray("{\n  \"size\": null,\n  \"auto\": \"off\"\n}");

    QTest::newRow("empty object") << QByteArray("{ }") << Change([](SettingsDocument &) {})
                                  << QByteArray("{}");
}

void SettingsFileTest::written_format()
{
    QFETCH(QByteArray, before);
    QFETCH(Change, change);
    QFETCH(QByteArray, after);

    // The row before left its file here. A row with null bytes needs the path empty, so that the
    // update starts from the empty object it is given.
    QFile::remove(path());
    if (!before.isNull())
        QVERIFY(put_file(path(), before));
    QVERIFY(update_settings(path(), SettingsDocument::object(), change).written);
    QCOMPARE(file_bytes(path()), after);
    // What was written reads back as the same document.
    SettingsDocument expected = settings_at(path());
    // Formatting the document that was read back has to give the same bytes, so escapes and member
    // order survive a round trip.
    QCOMPARE(format_settings(expected), after.toStdString());
}

void SettingsFileTest::unusable_bytes_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not JSON") << QByteArray("cifer = gold");
    QTest::newRow("truncated") << QByteArray("{\"cifer\": \"a.png\", \"x\": 1");
    QTest::newRow("array") << QByteArray("[1, 2]");
    QTest::newRow("string") << QByteArray("\"clock\"");
    QTest::newRow("invalid UTF-8") << QByteArray("{\"cifer\": \"\xff\xfe.png\"}");
    QTest::newRow("NaN") << QByteArray("{\"x\": NaN}");
    // The object is a level of its own, so max_settings_depth arrays inside it go one level over
    // the limit.
    QTest::newRow("nested too deep") << QByteArray("{\"a\":") + QByteArray(max_settings_depth, '[')
                                            + QByteArray(max_settings_depth, ']') + "}";
}

void SettingsFileTest::unusable_bytes()
{
    QFETCH(QByteArray, bytes);
    const SettingsRead read = parse_settings(std::string_view(bytes.constData(), bytes.size()));
    QCOMPARE(int(read.status), int(SettingsStatus::Broken));
    QVERIFY(!read.problem.isEmpty());
}

void SettingsFileTest::byte_order_mark_is_dropped()
{
    // Deep, but not too deep: the limit rejects only what goes beyond it.
    const QByteArray nested
        = QByteArray(max_settings_depth - 1, '[') + QByteArray(max_settings_depth - 1, ']');
    // EF BB BF is the byte-order mark in UTF-8. The object and its max_settings_depth - 1 arrays
    // reach the limit exactly.
    const QByteArray bytes = "\xEF\xBB\xBF{\"x\": 5, \"deep\": " + nested + "}";
    const SettingsRead read = parse_settings(std::string_view(bytes.constData(), bytes.size()));
    QCOMPARE(int(read.status), int(SettingsStatus::Read));
    QCOMPARE(read.document["x"].get<int>(), 5);
}

void SettingsFileTest::new_file_permissions_follow_umask()
{
    QFile::remove(path());
    // From the usual 0666 of a new file, umask 027 takes away group write and everything for
    // others, which leaves 0640. The old mask goes back before the first check, because a failed
    // QVERIFY returns at once.
    const mode_t previous = umask(027);
    const bool written = write_settings(path(), default_settings(QRect(0, 0, 1000, 700)));
    umask(previous);
    QVERIFY(written);
    // Qt keeps one hex digit each for owner, user, group and others, so 0x0640 reads like the
    // octal mode. The mask 0x0777 leaves out the owner digit.
    QCOMPARE(QFileInfo(path()).permissions() & 0x0777, QFileDevice::Permissions(0x0640));
}

void SettingsFileTest::existing_file_keeps_permissions()
{
    QVERIFY(put_file(path(), "{}"));
    QVERIFY(QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QVERIFY(write_settings(path(), default_settings(QRect(0, 0, 1000, 700))));
    QCOMPARE(QFileInfo(path()).permissions() & 0x0777, QFileDevice::Permissions(0x0600));
}

void SettingsFileTest::symbolic_link_stays_a_link()
{
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("dotfiles")));
    const QString target = path("dotfiles/clkn.json");
    QVERIFY(put_file(target, "{\"auto\": \"on\"}"));
    QFile::remove(path());
    // Link and target lie in different folders. Renaming a new file onto the link would leave a
    // plain file here and the old bytes in the target; the checks below catch both.
    QVERIFY(QFile::link(target, path()));

    QVERIFY(update_settings(path(), SettingsDocument::object(), [](SettingsDocument &d) {
                d["x"] = 3;
            }).written);
    QVERIFY(QFileInfo(path()).isSymLink());
    QCOMPARE(file_bytes(target), QByteArray("{\n  \"auto\": \"on\",\n  \"x\": 3\n}"));
    // Otherwise later tests would write through the link into dotfiles.
    QFile::remove(path());
}

void SettingsFileTest::failed_write_keeps_old_bytes()
{
    // A full disk, simulated with a file size limit that binds root too.
    const QByteArray old_bytes = "{\"cifer\": \"a.png\"}";
    QVERIFY(put_file(path(), old_bytes));
    SettingsDocument large = default_settings(QRect(0, 0, 1000, 700));
    large["padding"] = std::string(4096, 'p');

    rlimit previous{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error instead.
    const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again.
    small.rlim_cur = 64;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = write_settings(path(), large);
    // Put back before the checks: a failed one returns at once, and the rest of the run would keep
    // the 64-byte limit.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previous_handler);

    QVERIFY(!written);
    QCOMPARE(file_bytes(path()), old_bytes);
    // The filter matches any name that contains clkn.json, hidden ones too, so a temporary file
    // left beside the settings would appear as a second entry.
    QCOMPARE(
        QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("clkn.json")),
        QStringList{QStringLiteral("clkn.json")});
}

void SettingsFileTest::write_into_missing_folder_fails()
{
    // The settings folder replaced by a plain file.
    QVERIFY(put_file(path("folder"), "not a folder"));
    QVERIFY(!write_settings(path("folder/clkn.json"), default_settings(QRect(0, 0, 1000, 700))));
    QCOMPARE(file_bytes(path("folder")), QByteArray("not a folder"));
}

void SettingsFileTest::broken_files_are_numbered()
{
    QTemporaryDir here;
    const QString file = here.filePath(QStringLiteral("clkn.json"));
    for (const char *content : {"first", "second", "third"}) {
        QVERIFY(put_file(file, content));
        // Moving the file frees its name for the next round. Each round must find an unused name,
        // not overwrite the file set aside before.
        QVERIFY(!set_aside_broken_settings(file).isEmpty());
    }
    QVERIFY(!QFileInfo::exists(file));
    QCOMPARE(file_bytes(file + QStringLiteral(".broken")), QByteArray("first"));
    QCOMPARE(file_bytes(file + QStringLiteral(".broken.2")), QByteArray("second"));
    QCOMPARE(file_bytes(file + QStringLiteral(".broken.3")), QByteArray("third"));
}

void SettingsFileTest::update_rebuilds_a_lost_file_data()
{
    QTest::addColumn<QByteArray>("before"); // null: no file
    QTest::addColumn<QByteArray>("set_aside");

    // The expected text is what file_bytes gives for a file that isn't there: with nothing to set
    // aside, no .broken file may appear.
    QTest::newRow("removed while running") << QByteArray() << QByteArray("<missing>");
    QTest::newRow("broken while running") << QByteArray("{oops") << QByteArray("{oops");
}

void SettingsFileTest::update_rebuilds_a_lost_file()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, set_aside);

    QTemporaryDir here;
    const QString file = here.filePath(QStringLiteral("clkn.json"));
    if (!before.isNull())
        QVERIFY(put_file(file, before));
    // Stands for what the running program still knows. The change is applied on top of it: cifer
    // comes back as it was, auto turns from off to on.
    SettingsDocument rebuilt = SettingsDocument::object();
    rebuilt["cifer"] = "a.png";
    rebuilt["auto"] = "off";

    QVERIFY(update_settings(file, rebuilt, [](SettingsDocument &d) { d["auto"] = "on"; }).written);
    QCOMPARE(file_bytes(file), QByteArray("{\n  \"cifer\": \"a.png\",\n  \"auto\": \"on\"\n}"));
    QCOMPARE(file_bytes(file + QStringLiteral(".broken")), set_aside);
}

void SettingsFileTest::update_leaves_unreadable_path_alone()
{
    QTemporaryDir here;
    const QString file = here.filePath(QStringLiteral("clkn.json"));
    QVERIFY(QDir(here.path()).mkdir(QStringLiteral("clkn.json")));
    // A folder can't be read as a file, but that doesn't count as broken settings: the update
    // fails and neither moves nor replaces it.
    QVERIFY(!update_settings(file, SettingsDocument::object(), [](SettingsDocument &) {}).written);
    QVERIFY(QFileInfo(file).isDir());
    QVERIFY(!QFileInfo::exists(file + QStringLiteral(".broken")));
}

QTEST_GUILESS_MAIN(SettingsFileTest)
#include "tst_settings_file.moc"
