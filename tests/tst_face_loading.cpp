/*
 * Loads face pictures through load_face() at several screen ratios and checks the pixmap's own
 * ratio, its logical size and the region that shapes the window. Two tests take their rows from
 * the `clocker` table, so a face added there is covered without a change here. The others fill
 * temporary directories with some pictures left out and so walk the fallbacks: the plain picture
 * for the sharp one, the gold face for a missing one, and a painted dial when there is nothing to
 * load.
 */
#include "test_support.h"
#include "window/face_catalogue.h"
#include "window/face_fallback.h"

#include <QBitmap>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Which picture a screen of a given device pixel ratio gets, and the size and shape the clock
// takes from it in logical pixels.
class FaceLoadingTest : public QObject
{
    Q_OBJECT

private slots:
    void sharp_faces_data();
    void sharp_faces();
    void no_transparent_pixel_in_shape_data();
    void no_transparent_pixel_in_shape();
    void without_sharp_picture();
    void plain_dial_at_twice();
    void missing_face_says_one_line_data();
    void missing_face_says_one_line();
};

// Each face is tried at four ratios. Any ratio above 1 expects the picture of ratio 2, so 1.5 and
// 3.0 get the same one as 2.0, and only 1.0 gets the plain picture.
void FaceLoadingTest::sharp_faces_data()
{
    QTest::addColumn<QString>("file_name");
    QTest::addColumn<qreal>("screen_ratio");
    QTest::addColumn<int>("side");
    QTest::addColumn<qreal>("picture_ratio");

    for (const FaceEntry &face : clocker) {
        // The expected side in logical pixels, which stays the same at every ratio.
        const int side = face.size_code == 'b' ? 250 : face.size_code == 's' ? 200 : 125;
        for (const qreal ratio : {1.0, 1.5, 2.0, 3.0}) {
            QTest::addRow("%s at %g", face.key, ratio)
                << QString::fromUtf8(face.file_name) << ratio << side << (ratio > 1 ? 2.0 : 1.0);
        }
    }
}

// The size argument is "b" for every face, while the expected side follows the file, so an
// existing picture decides the size by itself.
void FaceLoadingTest::sharp_faces()
{
    QFETCH(QString, file_name);
    QFETCH(qreal, screen_ratio);
    QFETCH(int, side);
    QFETCH(qreal, picture_ratio);

    const QPixmap face
        = load_face(QStringLiteral(ORLUNE_FACES_DIR), file_name, QStringLiteral("b"), screen_ratio);
    QCOMPARE(face.devicePixelRatio(), picture_ratio);
    // Device pixels: a face of side 125 at ratio 2 is a picture of 250 by 250.
    QCOMPARE(face.size(), QSize(side, side) * picture_ratio);
    QCOMPARE(logical_size(face), QSize(side, side));

    // The shape is the dial in logical pixels, the same as the plain picture's within a pixel.
    const QRegion shape = logical_mask(face);
    // The plain picture has one pixel per logical pixel, so its bounds compare directly with the
    // shape.
    const QRect plain
        = QRegion(load_png(QDir(QStringLiteral(ORLUNE_FACES_DIR)).filePath(file_name)).mask())
              .boundingRect();
    // Centre inside and corner outside rule out both an empty shape and a full square.
    QVERIFY(shape.contains(QPoint(side / 2, side / 2)));
    QVERIFY(!shape.contains(QPoint(0, 0)));
    QVERIFY(QRect(0, 0, side, side).contains(shape.boundingRect()));
    // One pixel of tolerance on each side, because an outline drawn at twice the resolution can
    // end halfway into a logical pixel.
    QVERIFY2(qAbs(shape.boundingRect().left() - plain.left()) <= 1
                 && qAbs(shape.boundingRect().top() - plain.top()) <= 1
                 && qAbs(shape.boundingRect().right() - plain.right()) <= 1
                 && qAbs(shape.boundingRect().bottom() - plain.bottom()) <= 1,
             qPrintable(QStringLiteral("shape %1,%2 %3x%4, plain picture %5,%6 %7x%8")
                            .arg(shape.boundingRect().x())
                            .arg(shape.boundingRect().y())
                            .arg(shape.boundingRect().width())
                            .arg(shape.boundingRect().height())
                            .arg(plain.x())
                            .arg(plain.y())
                            .arg(plain.width())
                            .arg(plain.height())));
}

void FaceLoadingTest::no_transparent_pixel_in_shape_data()
{
    QTest::addColumn<QString>("file_name");
    for (const FaceEntry &face : clocker)
        QTest::newRow(face.key) << QString::fromUtf8(face.file_name);
}

void FaceLoadingTest::no_transparent_pixel_in_shape()
{
    // Without a compositor a fully transparent pixel inside the window's shape shows black: a
    // sharp dial must have none, although its shape is cut in logical pixels.
    QFETCH(QString, file_name);
    const QPixmap face
        = load_face(QStringLiteral(ORLUNE_FACES_DIR), file_name, QStringLiteral("b"), 2);
    const QImage device = face.toImage().convertToFormat(QImage::Format_ARGB32);
    int transparent = 0;
    for (const QRect &rect : logical_mask(face)) {
        // Logical row n covers device rows 2n and 2n + 1, and QRect::bottom() is the last row
        // inside. Rows 10 to 12 thus become 20 to 25; without the + 1 the last device row would go
        // unchecked. Columns work the same way.
        for (int y = rect.top() * 2; y <= rect.bottom() * 2 + 1; ++y) {
            for (int x = rect.left() * 2; x <= rect.right() * 2 + 1; ++x)
                transparent += qAlpha(device.pixel(x, y)) == 0 ? 1 : 0;
        }
    }
    QCOMPARE(transparent, 0);
}

void FaceLoadingTest::without_sharp_picture()
{
    // An installation with the plain pictures only: the clock scales them up.
    QTemporaryDir resources;
    const QString name = face_file(square_design, 's');
    // Only the plain picture is copied, so the request for ratio 2 below finds no sharp one.
    QVERIFY(QFile::copy(QDir(QStringLiteral(ORLUNE_FACES_DIR)).filePath(name),
                        resources.filePath(name)));
    const QPixmap face = load_face(resources.path(), name, QStringLiteral("s"), 2);
    QCOMPARE(face.devicePixelRatio(), 1.0);
    QCOMPARE(logical_size(face), QSize(200, 200));
    // At ratio 1 device and logical pixels coincide, so the shape is simply the picture's mask.
    QCOMPARE(logical_mask(face), QRegion(face.mask()));
}

void FaceLoadingTest::plain_dial_at_twice()
{
    // Nothing to load at all: the painted dial, also sharp.
    QTemporaryDir empty;
    // Has to be announced before loading. Qt Test also fails the test if no matching warning
    // arrives.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("plain dial")));
    const QPixmap face
        = load_face(empty.path(), face_file(gold_design, 'b'), QStringLiteral("b"), 2);
    QCOMPARE(face.devicePixelRatio(), 2.0);
    // With no picture to measure, the side comes from the size argument, "b".
    QCOMPARE(logical_size(face), QSize(250, 250));
    QVERIFY(logical_mask(face).contains(QPoint(125, 125)));
    QVERIFY(!logical_mask(face).contains(QPoint(2, 2)));
}

void FaceLoadingTest::missing_face_says_one_line_data()
{
    QTest::addColumn<bool>("gold_there");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QString>("line");

    QTest::newRow("the gold face instead") << true << 1.0 << "showing \"Золотые_часы.png\"";
    // The sharp gold picture is absent too, and that must not add a second line.
    QTest::newRow("the gold face instead, at 200 %")
        << true << 2.0 << "showing \"Золотые_часы.png\"";
    QTest::newRow("nothing there") << false << 1.0 << "showing a plain dial";
}

// Collects what is printed during one load and expects a single line that names both the failure
// and what is shown instead.
void FaceLoadingTest::missing_face_says_one_line()
{
    QFETCH(bool, gold_there);
    QFETCH(qreal, ratio);
    QFETCH(QString, line);
    // The square face is missing; the gold one may be there, without its sharp picture.
    QTemporaryDir resources;
    const QString gold = face_file(gold_design, 'b');
    if (gold_there)
        QVERIFY(QFile::copy(QDir(QStringLiteral(ORLUNE_FACES_DIR)).filePath(gold),
                            resources.filePath(gold)));
    QPixmap face;
    // `face` lives outside the lambda so that the fallback picture can be checked as well as the
    // message.
    const QStringList said = lines_said([&] {
        face = load_face(resources.path(), face_file(square_design, 'b'), QStringLiteral("b"),
                         ratio);
    });
    QVERIFY(!face.isNull());
    QCOMPARE(said.size(), 1);
    // Only the start and the end are fixed; the text between them may vary.
    QVERIFY2(said.first().startsWith(QLatin1String("Orlune: can't load the face picture"))
                 && said.first().endsWith(line),
             qPrintable(said.first()));
}

QTEST_MAIN(FaceLoadingTest)
#include "tst_face_loading.moc"
