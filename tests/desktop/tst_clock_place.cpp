#include "test_support.h"
#include "window/face_catalogue.h"
#include "window/orlune.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

// Runs once on each platform the tests can start (X11 on Xvfb, native Wayland on a compositor
// without layer shell); each row belongs to one platform and is skipped on the others.
class ClockPlaceTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void save_position_data();
    void save_position();
    void whole_dial_data();
    void whole_dial();

private:
    std::unique_ptr<QTemporaryDir> config;
    ProgramState state;
    std::unique_ptr<Orlune> show_clock(const std::optional<QString> &size);
};

namespace {

const QByteArray saved_settings
    = "{\n  \"cifer\": \"Квадратные.png\",\n  \"x\": 300,\n  \"y\": 200,\n"
      "  \"size\": \"b\",\n  \"auto\": \"off\"\n}";

QString other_platform(const QString &platform)
{
    if (QGuiApplication::platformName() == platform)
        return {};
    return QStringLiteral("runs on %1, this is %2").arg(platform, QGuiApplication::platformName());
}

} // namespace

void ClockPlaceTest::init()
{
    config = std::make_unique<QTemporaryDir>();
    state = ProgramState();
    state.base_path = QStringLiteral(ORLUNE_FACES_DIR);
    state.config_dir = config->path();
    state.file_path = config->filePath(QStringLiteral("clkn.json"));
    state.x = 300;
    state.y = 200;
    state.CLKN = QStringLiteral("Квадратные.png");
    QVERIFY(put_file(state.file_path, saved_settings));
}

std::unique_ptr<Orlune> ClockPlaceTest::show_clock(const std::optional<QString> &size)
{
    state.size = size;
    if (const SizeTier *tier = size ? find_size_tier(*size) : nullptr)
        state.set_hand_dimensions(*tier);
    auto clock = std::make_unique<Orlune>(state, state.x, state.y, size);
    clock->end_program = [](int) { QFAIL("the program must not end here"); };
    clock->show();
    if (!QTest::qWaitForWindowExposed(clock.get()))
        return nullptr;
    return clock;
}

void ClockPlaceTest::save_position_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("place_known"); // the platform tells the program where the window is

    QTest::newRow("X11") << "xcb" << true;
    QTest::newRow("native Wayland, plain window") << "wayland" << false;
}

void ClockPlaceTest::save_position()
{
    QFETCH(QString, platform);
    QFETCH(bool, place_known);
    if (const QString other = other_platform(platform); !other.isEmpty())
        QSKIP(qPrintable(other));

    auto clock = show_clock(QStringLiteral("b"));
    QVERIFY(clock);
    clock->move(420, 260);
    const QPoint moved = clock->pos();

    if (place_known) {
        clock->SaveCoord();
        const QPoint corner = clock->frameGeometry().topLeft();
        QCOMPARE(corner, QPoint(420, 260));
        const SettingsDocument settings = settings_at(state.file_path);
        QCOMPARE(settings["x"].get<int>(), corner.x());
        QCOMPARE(settings["y"].get<int>(), corner.y());
        QCOMPARE(state.x, corner.x());
        QCOMPARE(state.y, corner.y());

        clock->move(10, 20);
        clock->ReturnCoord();
        QCOMPARE(clock->pos(), corner);
    } else {
        // The toolkit reports a made-up place here; recording it would lose the saved one.
        const QByteArray before = file_bytes(state.file_path);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "^Orlune: .*the saved position stays as it was$")));
        clock->SaveCoord();
        QCOMPARE(file_bytes(state.file_path), before);
        QCOMPARE(state.x, 300);
        QCOMPARE(state.y, 200);

        clock->ReturnCoord();
        QCOMPARE(clock->pos(), moved);
        QCOMPARE(file_bytes(state.file_path), before);
    }
}

void ClockPlaceTest::whole_dial_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("face");

    QTest::newRow("large") << "b" << face_file(square_design, 'b');
    QTest::newRow("medium") << "s" << face_file(square_design, 's');
    QTest::newRow("small") << "m" << face_file(square_design, 'm');
}

// On every platform the window is exactly its picture, so that no compositor stretches or tiles
// it and the hands, drawn at the window's centre, stay on the dial.
void ClockPlaceTest::whole_dial()
{
    QFETCH(QString, size);
    QFETCH(QString, face);

    auto clock = show_clock(size);
    QVERIFY(clock);
    const QSize picture = QPixmap(QDir(state.base_path).filePath(face)).size();
    QVERIFY(!picture.isEmpty());
    QCOMPARE(clock->shown_face(), face);
    QCOMPARE(clock->size(), picture);
    QCOMPARE(clock->windowHandle()->size(), picture);
    QCOMPARE(clock->minimumSize(), picture);
    QCOMPARE(clock->maximumSize(), picture);

    // A size change keeps the window fixed to the new picture.
    clock->ChangeSize(size == QLatin1String("b") ? QStringLiteral("m") : QStringLiteral("b"));
    const QSize changed = QPixmap(QDir(state.base_path).filePath(clock->shown_face())).size();
    QCOMPARE(clock->minimumSize(), changed);
    QCOMPARE(clock->maximumSize(), changed);
    QTRY_COMPARE(clock->windowHandle()->size(), changed);
}

ORLUNE_WINDOW_TEST_MAIN(ClockPlaceTest)
#include "tst_clock_place.moc"
