#include "window/face_edge.h"

#include <QBitmap>
#include <QPainter>
#include <QtTest>

// The face's edge without a compositor: every pixel the window's shape lets through is shown
// opaque in its own colour, and the shape itself stays the same.
class FaceEdgeTest : public QObject
{
    Q_OBJECT

private slots:
    void pixels_inside_the_shape_become_opaque_data();
    void pixels_inside_the_shape_become_opaque();
    void the_shape_stays();
    void composited_face_is_kept();
};

namespace {

// A 3x2 picture: the pixel under test alone, and beside an opaque pixel and a transparent one.
QImage picture_of(QRgb pixel)
{
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    image.setPixel(1, 0, pixel);
    image.setPixel(0, 1, qRgba(10, 20, 30, 255));
    image.setPixel(1, 1, pixel);
    return image;
}

} // namespace

void FaceEdgeTest::pixels_inside_the_shape_become_opaque_data()
{
    QTest::addColumn<QRgb>("pixel");
    QTest::addColumn<QRgb>("shown");

    QTest::newRow("fully transparent stays") << qRgba(200, 100, 50, 0) << qRgba(0, 0, 0, 0);
    QTest::newRow("faintest edge") << qRgba(200, 100, 50, 1) << qRgba(200, 100, 50, 255);
    QTest::newRow("half transparent rim") << qRgba(200, 100, 50, 128) << qRgba(200, 100, 50, 255);
    QTest::newRow("nearly opaque") << qRgba(0, 0, 255, 254) << qRgba(0, 0, 255, 255);
    QTest::newRow("opaque stays") << qRgba(12, 34, 56, 255) << qRgba(12, 34, 56, 255);
}

void FaceEdgeTest::pixels_inside_the_shape_become_opaque()
{
    QFETCH(QRgb, pixel);
    QFETCH(QRgb, shown);

    const QImage result
        = opaque_inside_shape(picture_of(pixel)).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(result.size(), QSize(3, 2));
    const QRgb got = result.pixel(1, 0);
    QCOMPARE(qAlpha(got) == 0 ? 0 : got, shown);
    QCOMPARE(result.pixel(1, 1), result.pixel(1, 0));
    QCOMPARE(result.pixel(0, 1), qRgba(10, 20, 30, 255));
    QCOMPARE(qAlpha(result.pixel(2, 1)), 0);
}

void FaceEdgeTest::the_shape_stays()
{
    // A disc with a soft edge, as the face pictures have, drawn at twice the resolution.
    QImage face(64, 64, QImage::Format_ARGB32_Premultiplied);
    face.fill(Qt::transparent);
    {
        QPainter painter(&face);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(180, 140, 40));
        painter.drawEllipse(QRectF(3.3, 3.3, 57.4, 57.4));
    }
    face.setDevicePixelRatio(2);
    const QPixmap original = QPixmap::fromImage(face);
    const QPixmap shown = face_for_desktop(original, false);

    QCOMPARE(shown.devicePixelRatio(), 2.0);
    QCOMPARE(shown.mask().toImage(), original.mask().toImage());

    const QImage pixels = shown.toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage inside = original.mask().toImage();
    int edge_pixels = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            const int original_alpha = qAlpha(face.pixel(x, y));
            edge_pixels += original_alpha > 0 && original_alpha < 255;
            const bool in_shape = inside.pixelIndex(x, y) == 1;
            QCOMPARE(qAlpha(pixels.pixel(x, y)), in_shape ? 255 : 0);
        }
    }
    QVERIFY(edge_pixels > 20); // the fixture really has a soft edge
}

void FaceEdgeTest::composited_face_is_kept()
{
    const QPixmap face = QPixmap::fromImage(picture_of(qRgba(200, 100, 50, 128)));
    QCOMPARE(face_for_desktop(face, true).toImage(), face.toImage());
}

QTEST_MAIN(FaceEdgeTest)
#include "tst_face_edge.moc"
