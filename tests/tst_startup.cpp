/*
 * Runs start-up against a made-up environment and checks what comes out of it. A test writes
 * settings bytes under a temporary home or leaves it bare, then settle_program_state turns the
 * inputs into a ProgramState and may create, repair or set aside the file. Some tests go on to
 * build the Orlune window from that state and check its face, place and size. The settings have to
 * be on disk before the state is settled, and the state has to exist before the window. Most
 * expectations come from tables of rows, and each row starts with a new home.
 */
#include "app/startup.h"
#include "test_support.h"
#include "window/orlune.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

// Start-up as a user meets it: an environment, perhaps a settings file, then the clock window.
class StartupTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void fresh_account_data();
    void fresh_account();
    void size_tiers_data();
    void size_tiers();
    void auto_member_data();
    void auto_member();
    void bad_settings_files_data();
    void bad_settings_files();
    void saved_place_off_screen_data();
    void saved_place_off_screen();
    void unusable_settings_folder_data();
    void unusable_settings_folder();

private:
    std::unique_ptr<QTemporaryDir> home;
    // The default monitor has the size of the test's X server screen, so the default place, x =
    // 1280 - 510 = 770 and y = 10, lies on a real screen when a window is shown.
    StartupInputs inputs(const QRect &primary_monitor = QRect(0, 0, 1280, 800),
                         QStringList extra = {}) const;
    QString settings_path() const
    {
        return home->filePath(QStringLiteral(".config/Orlune/clkn.json"));
    }
    void write_settings_bytes(const QByteArray &bytes) const;
};

void StartupTest::init()
{
    // QTest calls init before each row as well as each test, so no settings file or .broken copy
    // carries over. The assignment deletes the folder of the row before.
    home = std::make_unique<QTemporaryDir>();
}

StartupInputs StartupTest::inputs(const QRect &primary_monitor, QStringList extra) const
{
    StartupInputs inputs;
    inputs.primary_monitor = primary_monitor;
    inputs.environment = environment_of(extra << QStringLiteral("HOME=") + home->path());
    inputs.base_path = QStringLiteral(ORLUNE_FACES_DIR);
    return inputs;
}

void StartupTest::write_settings_bytes(const QByteArray &bytes) const
{
    QVERIFY(QDir().mkpath(QFileInfo(settings_path()).path()));
    QVERIFY(put_file(settings_path(), bytes));
}

void StartupTest::fresh_account_data()
{
    QTest::addColumn<QRect>("primary_monitor");
    QTest::addColumn<bool>("snap");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");

    // The place is counted from the monitor's own corner: x = left + width - 510, y = top + 10.
    // With the left edge at 1920 that gives 1920 + 1920 - 510 = 3330. Nothing is clamped, so a 400
    // pixel monitor gives 400 - 510 = -110.
    QTest::newRow("1366 wide") << QRect(0, 0, 1366, 768) << false << 856 << 10;
    QTest::newRow("narrow monitor: negative x") << QRect(0, 0, 400, 300) << false << -110 << 10;
    QTest::newRow("under snap") << QRect(0, 0, 1920, 1080) << true << 1410 << 10;
    // The primary monitor on the right of one that lies lower.
    QTest::newRow("primary at +1920+0") << QRect(1920, 0, 1920, 1080) << false << 3330 << 10;
    QTest::newRow("primary below and left of the origin")
        << QRect(-1280, 600, 1280, 1024) << false << -510 << 610;
}

void StartupTest::fresh_account()
{
    QFETCH(QRect, primary_monitor);
    QFETCH(bool, snap);
    QFETCH(int, x);
    QFETCH(int, y);

    QTemporaryDir snap_data;
    // Under snap the file goes straight into the folder that SNAP_USER_DATA names, without the
    // .config/Orlune part used below the home.
    const QStringList snap_variables{QStringLiteral("SNAP_USER_DATA=") + snap_data.path(),
                                     QStringLiteral("SNAP=/snap/orlune/1")};
    const ProgramState state
        = settle_program_state(inputs(primary_monitor, snap ? snap_variables : QStringList()));

    const QString file = snap ? snap_data.filePath(QStringLiteral("clkn.json")) : settings_path();
    QCOMPARE(state.file_path, file);
    QCOMPARE(file_bytes(file), QByteArray("{\n  \"cifer\": \"") + gold_escaped + "\",\n  \"x\": "
                                   + QByteArray::number(x) + ",\n  \"y\": " + QByteArray::number(y)
                                   + ",\n  \"size\": \"b\",\n  \"auto\": \"off\"\n}");
    // Under snap nothing is made in the real home's configuration folder.
    QCOMPARE(QFileInfo::exists(home->filePath(QStringLiteral(".config"))), !snap);

    QCOMPARE(state.CLKN, QStringLiteral("Золотые_часы.png"));
    QCOMPARE(state.x, x);
    QCOMPARE(state.y, y);
    QCOMPARE(state.size, QStringLiteral("b"));
    QCOMPARE(state.sec_s, 110);
    QCOMPARE(state.cel, 8);
}

void StartupTest::size_tiers_data()
{
    QTest::addColumn<QByteArray>("size_member"); // empty: no member
    QTest::addColumn<QString>("size");           // "-": no value
    QTest::addColumn<QVector<int>>("hands");     // sec_s, min_s, hour_s, bh, mh, cel

    const QVector<int> large{110, 90, 70, 6, 4, 8};
    // The codes don't follow the English names: m is the small tier, s the medium one. Small is
    // half of large. Medium is four fifths with the fraction dropped: 110 gives 88, but 6 gives
    // 4.8 and so 4.
    QTest::newRow("small") << QByteArray("\"m\"") << "m" << QVector<int>{55, 45, 35, 3, 2, 4};
    QTest::newRow("medium") << QByteArray("\"s\"") << "s" << QVector<int>{88, 72, 56, 4, 3, 6};
    QTest::newRow("large") << QByteArray("\"b\"") << "b" << large;
    QTest::newRow("unknown code is kept") << QByteArray("\"xl\"") << "xl" << large;
    // A null or missing size leaves the state without a value, while a value of the wrong type is
    // replaced by b. The hands are those of the large tier either way.
    QTest::newRow("null") << QByteArray("null") << "-" << large;
    QTest::newRow("missing") << QByteArray() << "-" << large;
    QTest::newRow("wrong type gives the default") << QByteArray("[\"m\"]") << "b" << large;
}

void StartupTest::size_tiers()
{
    QFETCH(QByteArray, size_member);
    QFETCH(QString, size);
    QFETCH(QVector<int>, hands);

    write_settings_bytes("{\"cifer\": \"Квадратные.png\", \"x\": 1, \"y\": 2, \"auto\": \"off\""
                         + (size_member.isEmpty() ? QByteArray() : ", \"size\": " + size_member)
                         + "}");
    const ProgramState state = settle_program_state(inputs());
    QCOMPARE(state.size.value_or(QStringLiteral("-")), size);
    // The extra parentheses keep the macro from taking the commas inside the braces as separators
    // between its arguments.
    QCOMPARE((QVector<int>{state.sec_s, state.min_s, state.hour_s, state.bh, state.mh, state.cel}),
             hands);
    QCOMPARE(state.CLKN, QStringLiteral("Квадратные.png"));
    QCOMPARE(state.x, 1);
    QCOMPARE(state.y, 2);
}

void StartupTest::auto_member_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");

    // Adding auto rewrites the whole file in the standard layout, which spreads the list over
    // several lines. Other absent members, such as cifer, are not filled in.
    QTest::newRow("missing: appended last")
        << QByteArray("{\"x\": 1, \"mine\": [1,2]}")
        << QByteArray("{\n  \"x\": 1,\n  \"mine\": [\n    1,\n    2\n  ],\n  \"auto\": \"off\"\n}");
    QTest::newRow("null: set in its place") << QByteArray("{\"auto\": null, \"x\": 1}")
                                            << QByteArray("{\n  \"auto\": \"off\",\n  \"x\": 1\n}");
    // Any value but null is left as it is. The odd spacing in the expected bytes shows that the
    // file isn't even rewritten in the standard layout.
    QTest::newRow("another value: file untouched") << QByteArray("{\"auto\":\"maybe\",  \"x\":1}")
                                                   << QByteArray("{\"auto\":\"maybe\",  \"x\":1}");
}

void StartupTest::auto_member()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);

    write_settings_bytes(before);
    settle_program_state(inputs());
    QCOMPARE(file_bytes(settings_path()), after);
}

void StartupTest::bad_settings_files_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");        // the face the window shows and records
    QTest::addColumn<QPoint>("position");      // where the clock stands
    QTest::addColumn<QByteArray>("file");      // the settings file afterwards, as JSON
    QTest::addColumn<QByteArray>("set_aside"); // clkn.json.broken afterwards

    const QByteArray defaults = R"({"cifer": "Золотые_часы.png", "x": 770, "y": 10,
                                    "size": "b", "auto": "off"})";
    const QString gold = QStringLiteral("Золотые_часы.png");
    const QPoint default_place(770, 10);
    const QByteArray none = "<missing>";

    QTest::newRow("not JSON") << QByteArray("size=big") << gold << default_place << defaults
                              << QByteArray("size=big");
    // The expected bytes are empty, not the text for a missing file: an empty settings file is
    // broken too and has to be set aside like the others.
    QTest::newRow("empty file") << QByteArray() << gold << default_place << defaults
                                << QByteArray();
    QTest::newRow("array") << QByteArray("[\"Квадратные.png\"]") << gold << default_place
                           << defaults << QByteArray("[\"Квадратные.png\"]");
    QTest::newRow("invalid UTF-8") << QByteArray("{\"cifer\": \"\xd0\"}") << gold << default_place
                                   << defaults << QByteArray("{\"cifer\": \"\xd0\"}");
    QTest::newRow("cut off halfway")
        << QByteArray("{\"cifer\": \"Квадратные.png\", \"x\"") << gold << default_place << defaults
        << QByteArray("{\"cifer\": \"Квадратные.png\", \"x\"");
    // The mark alone doesn't make a file broken. All values are used, nothing is set aside, and
    // the file afterwards no longer has the mark.
    QTest::newRow("byte-order mark")
        << QByteArray("\xEF\xBB\xBF{\"cifer\": \"КвадратныеM100.png\", \"x\": 5, \"y\": 6,"
                      " \"size\": \"s\", \"auto\": \"on\"}")
        << QStringLiteral("КвадратныеM100.png") << QPoint(5, 6)
        << QByteArray(R"({"cifer": "КвадратныеM100.png", "x": 5, "y": 6, "size": "s",
                          "auto": "on"})")
        << none;
    // Each member is judged alone. The wrong cifer and size are replaced in the file as well, but
    // x and y only fall back to the default place in the program; the file keeps what the user
    // wrote, as it does the unknown member mine.
    QTest::newRow("members of the wrong type")
        << QByteArray(R"({"cifer": 7, "x": "left", "y": 2.5, "size": {"v": "m"},
                          "auto": "off", "mine": true})")
        << gold << default_place
        << QByteArray(R"({"cifer": "Золотые_часы.png", "x": "left", "y": 2.5, "size": "b",
                          "auto": "off", "mine": true})")
        << none;
    // x is beyond a 32-bit int, whose largest value is 2147483647, and y is the lowest 64-bit
    // integer. Neither may be cut down to some other coordinate: both give the default place, and
    // the file keeps them.
    QTest::newRow("coordinates out of range")
        << QByteArray(R"({"cifer": "Двухслойные.png", "x": 99999999999,
                          "y": -9223372036854775808, "size": "b", "auto": "off"})")
        << QStringLiteral("Двухслойные.png") << default_place
        << QByteArray(R"({"cifer": "Двухслойные.png", "x": 99999999999,
                          "y": -9223372036854775808, "size": "b", "auto": "off"})")
        << none;
    // The name stays as written in the window's record and in the file. That a whole face is drawn
    // all the same is left to the checks of size and mask.
    QTest::newRow("face name that leaves the resource folder")
        << QByteArray(R"({"cifer": "../../etc/passwd", "x": 5, "y": 6, "size": "s",
                          "auto": "off"})")
        << QStringLiteral("../../etc/passwd") << QPoint(5, 6)
        << QByteArray(R"({"cifer": "../../etc/passwd", "x": 5, "y": 6, "size": "s",
                          "auto": "off"})")
        << none;
}

void StartupTest::bad_settings_files()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QFETCH(QPoint, position);
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, set_aside);

    write_settings_bytes(bytes);
    ProgramState state = settle_program_state(inputs());
    Orlune clock(state, state.x, state.y, state.size);
    clock.show();
    QVERIFY(QTest::qWaitForWindowExposed(&clock));

    QCOMPARE(clock.shown_face(), shown);
    QCOMPARE(clock.pos(), position);
    QCOMPARE(QPoint(*state.x, *state.y), position);
    // Whatever the name, the clock shows a whole face that its menu can be reached on.
    QVERIFY(clock.width() >= 125 && clock.height() >= 125);
    QVERIFY(clock.mask().contains(clock.rect().center()));

    const QByteArray expected = file;
    // The expected JSON is parsed and formatted again, so a row may use any spacing and plain
    // Cyrillic. The order of the members still counts.
    const SettingsDocument expected_document
        = SettingsDocument::parse(expected.constData(), expected.constData() + expected.size());
    QCOMPARE(QString::fromUtf8(file_bytes(settings_path())),
             QString::fromStdString(format_settings(expected_document)));
    QCOMPARE(file_bytes(settings_path() + QStringLiteral(".broken")), set_aside);
}

void StartupTest::saved_place_off_screen_data()
{
    QTest::addColumn<QPoint>("saved");
    QTest::addColumn<QPoint>("shown");

    // The test's X server has one 1280x800 screen; the default place is (770, 10).
    QTest::newRow("on no screen") << QPoint(3000, 10) << QPoint(770, 10);
    // The dial is 250 pixels wide and high. From (-200, 700) only 50 by 100 pixels of it are on
    // the screen, and its centre, (-75, 825), is not.
    QTest::newRow("only a corner on the screen") << QPoint(-200, 700) << QPoint(770, 10);
    // Here 130 by 200 pixels are visible, 26000 of 62500 or about 42 percent, and the centre (5,
    // 725) is on the screen, so the clock stays partly outside where the user put it.
    QTest::newRow("centre and two fifths on the screen") << QPoint(-120, 600) << QPoint(-120, 600);
    // The lower edge falls exactly on the screen's: 550 + 250 = 800.
    QTest::newRow("whole dial on the screen") << QPoint(0, 550) << QPoint(0, 550);
}

void StartupTest::saved_place_off_screen()
{
    QFETCH(QPoint, saved);
    QFETCH(QPoint, shown);

    const QByteArray bytes = QStringLiteral(R"({"cifer": "Двухслойные.png", "x": %1, "y": %2, )"
                                            R"("size": "b", "auto": "off"})")
                                 .arg(saved.x())
                                 .arg(saved.y())
                                 .toUtf8();
    write_settings_bytes(bytes);
    ProgramState state = settle_program_state(inputs());
    Orlune clock(state, state.x, state.y, state.size);
    clock.show();
    QVERIFY(QTest::qWaitForWindowExposed(&clock));

    QCOMPARE(clock.pos(), shown);
    // The saved place stays the user's, in the program and in the file.
    QCOMPARE(QPoint(*state.x, *state.y), saved);
    const SettingsDocument settings = settings_at(settings_path());
    QCOMPARE(QPoint(settings["x"].get<int>(), settings["y"].get<int>()), saved);
    // Return to place has to make the same choice as start-up: a saved (3000, 10) leads to (770,
    // 10) again, not off the screen.
    clock.ReturnCoord();
    QCOMPARE(clock.pos(), shown);
}

void StartupTest::unusable_settings_folder_data()
{
    QTest::addColumn<QString>("plain_file");
    QTest::newRow("the settings folder is a file") << ".config/Orlune";
    QTest::newRow("the configuration folder is a file") << ".config";
}

void StartupTest::unusable_settings_folder()
{
    // Nothing can be read or written: the clock still runs with the defaults, leaves the file
    // alone, and says so once, not again at each change.
    QFETCH(QString, plain_file);
    QVERIFY(QDir().mkpath(QFileInfo(home->filePath(plain_file)).path()));
    QVERIFY(put_file(home->filePath(plain_file), "mine"));
    const QString folder = home->filePath(QStringLiteral(".config/Orlune"));
    // Both are filled inside the lambda, so that messages from settling and from building the
    // window are caught together, and both outlive it for the checks that follow.
    std::optional<ProgramState> state;
    std::unique_ptr<Orlune> clock;
    const QStringList at_start = lines_said([&] {
        state = settle_program_state(inputs());
        clock = std::make_unique<Orlune>(*state, state->x, state->y, state->size);
    });
    // Comparing the whole list allows exactly one line. It names the settings folder even in the
    // row where .config above it is the file in the way.
    QCOMPARE(at_start, QStringList{QStringLiteral("Orlune: can't create the settings folder %1; "
                                                  "the clock starts with its defaults, saves "
                                                  "nothing and doesn't check for another clock")
                                       .arg(folder)});
    QCOMPARE(clock->size(), QSize(250, 250));
    QCOMPARE(state->x, 770);

    clock->show();
    QVERIFY(QTest::qWaitForWindowExposed(clock.get()));
    clock->move(300, 200);
    // Both calls would normally save something. With no file to write to they must stay silent,
    // and the move to (300, 200) must not reach the state.
    const QStringList later = lines_said([&] {
        clock->ChangeSize(QStringLiteral("m"));
        clock->SaveCoord();
    });
    QCOMPARE(later, QStringList());
    // Return to place goes where the file would say, had it been written.
    QCOMPARE(state->x, 770);
    QCOMPARE(file_bytes(home->filePath(plain_file)), QByteArray("mine"));
}

ORLUNE_WINDOW_TEST_MAIN(StartupTest)
#include "tst_startup.moc"
