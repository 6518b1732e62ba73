/*
 * The tests put a clock window over a temporary home directory, send it a context menu event, work
 * the popup with key presses and then compare what is left: menu texts, settings file, window
 * geometry, exit status. start_clock() has to run before choose() or lines_of_open_menu(), because
 * both go through with_open_menu(), which sends the event to `clock`. The popup is handled from a
 * timer queued beforehand, since sending the event does not return until the menu has closed.
 * `state` is shared with the window, so a test can change it after the clock is built and expect
 * the next opening to follow.
 */
#include "autostart/autostart_entry.h"
#include "test_support.h"
#include "window/about_dialog.h"
#include "window/context_menu.h"
#include "window/orlune.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// The context menu driven as a user drives it: opened on the clock, entries chosen with the
// keyboard in the real popup.
class ContextMenuTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void entries_data();
    void entries();
    void auto_edited_by_hand_shows_at_next_opening();
    void choosing_an_entry_data();
    void choosing_an_entry();
    void about_window();
    void exit_ends_with_status_zero();

private:
    std::unique_ptr<QTemporaryDir> home;
    // Declared before `clock`, so it is destroyed after the window that was built on it.
    ProgramState state;
    std::unique_ptr<Orlune> clock;
    // Empty until the clock asks to end, which keeps "never asked" apart from "ended with status
    // 0".
    std::optional<int> exit_status;

    void start_clock(const QString &clk, const QString &size, const QByteArray &settings);
    // Opens the menu as a right click on the dial does and runs `inside` while it is open.
    void with_open_menu(const std::function<void(QMenu *)> &inside);
    QStringList lines_of_open_menu();
    void choose(const QStringList &path);
};

namespace {

// Flattens a menu to one string per entry, so that a whole menu compares with a list. A submenu
// takes a single line, built by calling this function again on it: "Dial size > Small dial|Everage
// dial|Big dial".
QStringList lines_of(const QMenu *menu)
{
    QStringList lines;
    for (const QAction *action : menu->actions()) {
        if (action->isSeparator())
            lines << QStringLiteral("-");
        else if (action->menu() != nullptr)
            lines << action->text() + QStringLiteral(" > ")
                         + lines_of(action->menu()).join(QLatin1Char('|'));
        else
            lines << action->text();
    }
    return lines;
}

// Matches the full text exactly and looks at one menu level only, so choose() calls it again for
// each submenu. The result is null when nothing matches, and choose() reports that with the
// missing name.
QAction *action_named(const QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

void ContextMenuTest::initTestCase()
{
    // As in the program: closing the About window must not end the run.
    QApplication::setQuitOnLastWindowClosed(false);
}

// Qt Test calls this before each test function and again before each data row, so files written by
// one row are not seen by the next.
void ContextMenuTest::init()
{
    home = std::make_unique<QTemporaryDir>();
    // The autostart entry is looked up under the home directory. Pointing HOME at the temporary
    // one keeps the tests away from the real autostart folder of whoever runs them.
    qputenv("HOME", home->path().toLocal8Bit());
    // A value inherited from the surrounding session must not influence the code under test.
    qunsetenv("SNAP");
    exit_status.reset();
}

// Fills a fresh state, writes the settings file and only then builds the clock, which already
// works with that file at start.
void ContextMenuTest::start_clock(const QString &clk, const QString &size,
                                  const QByteArray &settings)
{
    state = ProgramState();
    state.base_path = QStringLiteral(ORLUNE_FACES_DIR);
    state.config_dir = home->path();
    state.file_path = home->filePath(QStringLiteral("clkn.json"));
    state.CLKN = clk;
    // The saved position. "Return to place" is expected to bring the window back here after the
    // test has moved it.
    state.x = 100;
    state.y = 100;
    // A size without a tier leaves the hand dimensions as a new ProgramState has them.
    if (const SizeTier *tier = find_size_tier(size))
        state.set_hand_dimensions(*tier);
    QVERIFY(put_file(state.file_path, settings));
    clock = std::make_unique<Orlune>(state, state.x, state.y, size);
    // Records the status instead of ending the process, so the test can go on after "Exit" and
    // look at the result.
    clock->end_program = [this](int status) { exit_status = status; };
    clock->show();
    QVERIFY(QTest::qWaitForWindowExposed(clock.get()));
}

// The event is handled synchronously: the menu opens, runs its own event loop and closes before
// sendEvent() returns. `inside` therefore runs from a timer within that loop, and capturing locals
// by reference works because they outlive it. When the active popup is not a menu, `inside` is not
// called, and lines_of_open_menu() then returns an empty list.
void ContextMenuTest::with_open_menu(const std::function<void(QMenu *)> &inside)
{
    bool ran = false;
    // A zero timer fires on the next pass of an event loop, which here is the popup's own. It has
    // to be queued before the event is sent.
    QTimer::singleShot(0, this, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ran = true;
        if (menu == nullptr)
            return;
        inside(menu);
        // Whatever `inside` did, make sure the menu closes so the test goes on.
        if (QApplication::activePopupWidget() != nullptr)
            QApplication::activePopupWidget()->close();
    });
    // On a 250 pixel clock this is (125, 83): centred, above the middle and well within the round
    // dial.
    const QPoint on_dial(clock->width() / 2, clock->height() / 3);
    QContextMenuEvent event(QContextMenuEvent::Mouse, on_dial, clock->mapToGlobal(on_dial));
    QApplication::sendEvent(clock.get(), &event);
    QVERIFY(ran);
}

// Reads the texts while the menu is open, then leaves with Escape, which chooses nothing. That
// lets callers check that merely opening the menu has no effect.
QStringList ContextMenuTest::lines_of_open_menu()
{
    QStringList lines;
    with_open_menu([&](QMenu *menu) {
        lines = lines_of(menu);
        QTest::keyClick(menu, Qt::Key_Escape);
    });
    return lines;
}

// Walks the path from the outer menu inwards. For {"Dial size", "Small dial"} the first step
// highlights "Dial size" and opens it with Right, and the second highlights "Small dial" in the
// submenu and presses Return.
void ContextMenuTest::choose(const QStringList &path)
{
    with_open_menu([&](QMenu *menu) {
        for (int step = 0; step < path.size(); ++step) {
            QAction *action = action_named(menu, path[step]);
            QVERIFY2(action != nullptr, qPrintable(path[step]));
            // The keys act on the highlighted entry, so this has to come before either key press.
            menu->setActiveAction(action);
            if (step + 1 < path.size()) {
                QTest::keyClick(menu, Qt::Key_Right);
                // The opened submenu is now the active popup, and the next name is searched there.
                menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                QVERIFY(menu != nullptr);
            } else {
                QTest::keyClick(menu, Qt::Key_Return);
            }
        }
    });
}

// The autostart line follows "auto" in the file: "on" offers to disable; "off", a missing member
// or an unreadable file offers to enable. Other values, text or number, drop the line, leaving 10
// lines instead of 11.
void ContextMenuTest::entries_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<bool>("russian");
    QTest::addColumn<QStringList>("lines");

    const QString sizes = QStringLiteral("Dial size > Small dial|Everage dial|Big dial");
    const QStringList head{"Gold clock", "Square clock",    "Double layer watch",
                           "-",          "Return to place", "Save position"};
    const QStringList tail{sizes, "-", "About", "Exit"};

    QTest::newRow("auto off") << QByteArray("{\"auto\": \"off\"}") << false
                              << head + QStringList{"Enable autostart"} + tail;
    QTest::newRow("auto on") << QByteArray("{\"auto\": \"on\"}") << false
                             << head + QStringList{"Disable autostart"} + tail;
    QTest::newRow("auto another value")
        << QByteArray("{\"auto\": \"yes\"}") << false << head + tail;
    QTest::newRow("auto a number") << QByteArray("{\"auto\": 1}") << false << head + tail;
    QTest::newRow("auto missing: off")
        << QByteArray("{}") << false << head + QStringList{"Enable autostart"} + tail;
    QTest::newRow("unreadable file: off")
        << QByteArray("{broken") << false << head + QStringList{"Enable autostart"} + tail;
    QTest::newRow("Russian") << QByteArray("{\"auto\": \"on\"}") << true
                             << QStringList{"Золотые часы",
                                            "Квадратные часы",
                                            "Двухслойные часы",
                                            "-",
                                            "Вернуть на место",
                                            "Сохранить положение",
                                            "Выключить автозапуск",
                                            "Размер циферблата > Маленький|Средний|Большой",
                                            "-",
                                            "O программе",
                                            "Выход"};
}

// The clock starts with an empty settings object; language and file are replaced afterwards. The
// expected lines can only appear if the menu takes both at the moment it opens.
void ContextMenuTest::entries()
{
    QFETCH(QByteArray, settings);
    QFETCH(bool, russian);
    QFETCH(QStringList, lines);

    start_clock(QStringLiteral("Золотые_часы.png"), QStringLiteral("b"), "{}");
    state.lang = russian ? &ru_text : &en_text;
    QVERIFY(put_file(state.file_path, settings));
    QCOMPARE(lines_of_open_menu(), lines);
    // Opening and dismissing the menu changes nothing.
    QCOMPARE(file_bytes(state.file_path), settings);
    QCOMPARE(clock->size(), QSize(250, 250));
}

// One clock, opened twice without a restart: the second opening has to read the file again rather
// than rely on what the first one found.
void ContextMenuTest::auto_edited_by_hand_shows_at_next_opening()
{
    start_clock(QStringLiteral("Золотые_часы.png"), QStringLiteral("b"), "{\"auto\": \"off\"}");
    QVERIFY(lines_of_open_menu().contains(QStringLiteral("Enable autostart")));
    QVERIFY(put_file(state.file_path, "{\"auto\": \"on\"}"));
    QVERIFY(lines_of_open_menu().contains(QStringLiteral("Disable autostart")));
}

// Size and file name go together in these rows: "m" is 125 pixels with the ending D2, "s" is 200
// with M100, and "b" is 250 with no ending. Choosing a design keeps the size and choosing a size
// keeps the design, so a size entry changes both "cifer" and "size".
void ContextMenuTest::choosing_an_entry_data()
{
    QTest::addColumn<QString>("face"); // CLKN at start
    QTest::addColumn<QString>("size"); // size at start
    QTest::addColumn<QString>("auto_value");
    QTest::addColumn<QStringList>("path");
    // Merged over the settings from before the choice, so "{}" means the file must stay as it was.
    QTest::addColumn<QByteArray>("changes"); // members expected to change in the file
    QTest::addColumn<int>("side");           // the window afterwards
    QTest::addColumn<QPoint>("position");    // the window afterwards
    QTest::addColumn<bool>("autostart");     // the autostart entry exists afterwards

    // `moved` is where the test puts the window before choosing; `saved` is the position held in
    // the state and the file.
    const QPoint moved(321, 123), saved(100, 100);
    const QString gold = QStringLiteral("Золотые_часы.png");

    QTest::newRow("gold at medium")
        << "КвадратныеM100.png"
        << "s"
        << "off" << QStringList{"Gold clock"} << QByteArray(R"({"cifer": "Золотые_часыM100.png"})")
        << 200 << moved << false;
    QTest::newRow("square at medium")
        << gold << "s"
        << "off" << QStringList{"Square clock"} << QByteArray(R"({"cifer": "КвадратныеM100.png"})")
        << 200 << moved << false;
    QTest::newRow("two-layer at small")
        << gold << "m"
        << "off" << QStringList{"Double layer watch"}
        << QByteArray(R"({"cifer": "ДвухслойныеD2.png"})") << 125 << moved << false;
    QTest::newRow("small dial") << gold << "b"
                                << "off" << QStringList{"Dial size", "Small dial"}
                                << QByteArray(R"({"cifer": "Золотые_часыD2.png", "size": "m"})")
                                << 125 << moved << false;
    QTest::newRow("everage dial") << gold << "b"
                                  << "off" << QStringList{"Dial size", "Everage dial"}
                                  << QByteArray(R"({"cifer": "Золотые_часыM100.png", "size": "s"})")
                                  << 200 << moved << false;
    QTest::newRow("big dial") << "Квадратные.png"
                              << "s"
                              << "off" << QStringList{"Dial size", "Big dial"}
                              << QByteArray(R"({"cifer": "Квадратные.png", "size": "b"})") << 250
                              << moved << false;
    QTest::newRow("save position")
        << gold << "b"
        << "off" << QStringList{"Save position"} << QByteArray(R"({"x": 321, "y": 123})") << 250
        << moved << false;
    QTest::newRow("return to place")
        << gold << "b"
        << "off" << QStringList{"Return to place"} << QByteArray("{}") << 250 << saved << false;
    QTest::newRow("enable autostart") << gold << "b"
                                      << "off" << QStringList{"Enable autostart"}
                                      << QByteArray(R"({"auto": "on"})") << 250 << moved << true;
    QTest::newRow("disable autostart") << gold << "b"
                                       << "on" << QStringList{"Disable autostart"}
                                       << QByteArray(R"({"auto": "off"})") << 250 << moved << false;
}

// Compares the whole settings document, not just the expected member, so an entry that touches
// anything else fails its row.
void ContextMenuTest::choosing_an_entry()
{
    QFETCH(QString, face);
    QFETCH(QString, size);
    QFETCH(QString, auto_value);
    QFETCH(QStringList, path);
    QFETCH(QByteArray, changes);
    QFETCH(int, side);
    QFETCH(QPoint, position);
    QFETCH(bool, autostart);

    start_clock(face, size, "{}");
    // The file as the clock wrote it at start, plus a member of the user's own.
    SettingsDocument before = settings_at(state.file_path);
    // Set here so that the expected result does not depend on what the clock wrote at start.
    before["x"] = 100;
    before["y"] = 100;
    before["auto"] = auto_value.toStdString();
    // A member the clock does not know has to survive when the file is rewritten.
    before["mine"] = {{"keep", true}};
    QVERIFY(write_settings(state.file_path, before));
    // The disable row needs an existing entry, or its absence afterwards would prove nothing. The
    // other rows start without one.
    if (auto_value == QLatin1String("on")) {
        QVERIFY(QDir().mkpath(home->filePath(QStringLiteral(".config/autostart"))));
        QVERIFY(put_file(autostart_entry_path(), autostart_entry_content()));
    }
    // Away from the saved 100, 100, so that saving the position and returning to it each have a
    // visible effect.
    clock->move(321, 123);

    choose(path);

    SettingsDocument after = before;
    // Replaces the members named in `changes` and keeps the rest. For "Save position", x and y
    // become 321 and 123 while "auto" and "mine" stay.
    after.update(
        SettingsDocument::parse(changes.constData(), changes.constData() + changes.size()));
    QCOMPARE(QString::fromStdString(format_settings(settings_at(state.file_path))),
             QString::fromStdString(format_settings(after)));
    QCOMPARE(clock->size(), QSize(side, side));
    QCOMPARE(clock->pos(), position);
    QCOMPARE(QFileInfo::exists(autostart_entry_path()), autostart);
    QVERIFY(!exit_status);
}

// choose() does not return while the modal About window is open, so the window is examined from
// timers that are started before the choice.
void ContextMenuTest::about_window()
{
    start_clock(QStringLiteral("Золотые_часы.png"), QStringLiteral("b"), "{\"auto\": \"off\"}");
    const QByteArray settings = file_bytes(state.file_path);

    // Looks for the About window without blocking, until it has been seen and closed.
    bool seen = false;
    QTimer watcher;
    watcher.setInterval(20);
    connect(&watcher, &QTimer::timeout, this, [&] {
        auto *about = qobject_cast<AboutDialog *>(QApplication::activeModalWidget());
        if (about == nullptr || !about->isVisible() || seen)
            return;
        // Marked and stopped before the checks: a failed check leaves only this lambda, and a
        // running timer would repeat it every 20 ms.
        seen = true;
        watcher.stop();
        QCOMPARE(about->windowTitle(), QStringLiteral("О программе"));
        QCOMPARE(about->size(), QSize(350, 350));
        QVERIFY(!about->windowIcon().isNull());
        const QList<QLabel *> labels = about->findChildren<QLabel *>();
        QCOMPARE(labels.size(), 2);
        QCOMPARE(labels[0]->pixmap(Qt::ReturnByValue).size(), QSize(125, 125));
        QCOMPARE(labels[1]->text(),
                 QStringLiteral("Orlune\nVersion: 1.17\nAuthor: Tessaly, 2024."));
        QCOMPARE(labels[1]->alignment(), Qt::AlignCenter);
        auto *close = about->findChild<QPushButton *>();
        QCOMPARE(close->text(), QStringLiteral("Close"));
        // Closing the window ends its event loop and lets choose() below return.
        QTest::mouseClick(close, Qt::LeftButton);
    });
    watcher.start();
    // Should the checks above fail, the window still closes and the test ends.
    QTimer::singleShot(5000, this, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    choose({QStringLiteral("About")});
    QVERIFY(seen);
    QVERIFY(QApplication::activeModalWidget() == nullptr);

    // The clock goes on: still shown, still answering its menu, nothing written.
    QVERIFY(clock->isVisible());
    // Six lines down to "Save position", one for autostart, and four from "Dial size" to "Exit".
    QCOMPARE(lines_of_open_menu().size(), 11);
    QCOMPARE(file_bytes(state.file_path), settings);
    QVERIFY(!exit_status);
}

// The window is moved first, so a position saved on exit would show up as a changed file.
void ContextMenuTest::exit_ends_with_status_zero()
{
    start_clock(QStringLiteral("Квадратные.png"), QStringLiteral("b"), "{\"auto\": \"off\"}");
    const QByteArray settings = file_bytes(state.file_path);
    clock->move(400, 300);
    choose({QStringLiteral("Exit")});
    // An empty value does not equal 0, so this also fails when the clock never asked to end.
    QCOMPARE(exit_status, 0);
    QCOMPARE(file_bytes(state.file_path), settings);
}

ORLUNE_WINDOW_TEST_MAIN(ContextMenuTest)
#include "tst_context_menu.moc"
