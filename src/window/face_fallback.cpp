/*
 * Turns a file name into a picture that can be shown even when files are missing: load_face tries
 * the named file, then the gold design, then a dial it draws itself. Loading prefers a
 * double-resolution "@2x" file on scaled screens, and the ratio stored in the pixmap then tells
 * logical_size and logical_mask how to get back to window coordinates.
 */
#include "face_fallback.h"

#include "face_catalogue.h"

#include <QBitmap>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QtMath>

#include <vector>

bool is_plain_file_name(const QString &name)
{
    // With no slash allowed, a name like "../x.png" can't lead out of the base folder when
    // load_picture joins the two.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QChar::Null);
}

QPixmap load_png(const QString &path)
{
    // A picture that isn't there is the caller's to report: given a file that doesn't open, the
    // reader would say so on stderr in the toolkit's words first.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Only Qt's own PNG reader: probing for a format would load every image format plugin
    // (and their libraries) for pictures that are always PNG.
    QImageReader reader(&file, "png");
    reader.setAutoDetectImageFormat(false);
    // A failed read gives a null image and so a null pixmap, which the callers test to move on to
    // their next choice.
    return QPixmap::fromImage(reader.read());
}

QString sharp_file_name(const QString &file_name)
{
    const QString suffix = QStringLiteral(".png");
    const QString stem
        = file_name.endsWith(suffix) ? file_name.left(file_name.size() - suffix.size()) : file_name;
    return stem + QStringLiteral("@2x") + suffix;
}

QPixmap load_sharp_png(const QString &path, qreal device_pixel_ratio)
{
    if (device_pixel_ratio > 1) {
        const QFileInfo plain(path);
        QPixmap sharp = load_png(plain.dir().filePath(sharp_file_name(plain.fileName())));
        if (!sharp.isNull()) {
            // The ratio is that of the file, not of the screen: at a scale of 1.25 a 500-pixel
            // picture still measures 250 logical pixels.
            sharp.setDevicePixelRatio(2);
            return sharp;
        }
    }
    return load_png(path);
}

namespace {

QPixmap load_picture(const QString &base_path, const QString &file_name, qreal device_pixel_ratio)
{
    if (!is_plain_file_name(file_name))
        return {};
    return load_sharp_png(QDir(base_path).filePath(file_name), device_pixel_ratio);
}

} // namespace

QPixmap load_face(const QString &base_path, const QString &file_name,
                  const std::optional<QString> &sizek, qreal device_pixel_ratio)
{
    QPixmap face = load_picture(base_path, file_name, device_pixel_ratio);
    if (!face.isNull())
        return face;

    const char tier = size_letter(sizek);
    // An absent or unknown size gives 0 here and falls back to the large gold face.
    const QString gold = face_file(gold_design, tier != 0 ? tier : 'b');
    face = load_picture(base_path, gold, device_pixel_ratio);
    if (!face.isNull()) {
        qWarning("Orlune: can't load the face picture \"%s\" from %s; showing \"%s\"",
                 qPrintable(file_name), qPrintable(base_path), qPrintable(gold));
        return face;
    }
    qWarning("Orlune: can't load the face picture \"%s\" nor \"%s\" from %s; showing a plain dial",
             qPrintable(file_name), qPrintable(gold), qPrintable(base_path));
    return plain_dial(device_pixel_ratio);
}

QPixmap plain_dial(qreal device_pixel_ratio)
{
    const qreal ratio = device_pixel_ratio > 1 ? 2 : 1;
    QPixmap dial(QSize(250, 250) * ratio);
    // Set before the painter opens, so the drawing below uses logical coordinates at both ratios.
    // The circle reaches 120 + 2 from the centre at 125, which leaves 3 transparent pixels around
    // it.
    dial.setDevicePixelRatio(ratio);
    dial.fill(Qt::transparent);
    QPainter painter(&dial);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x55, 0x55, 0x55), 4));
    painter.setBrush(QColor(0xf4, 0xf1, 0xea));
    painter.drawEllipse(QPointF(125, 125), 120, 120);
    return dial;
}

QSize logical_size(const QPixmap &picture)
{
    const qreal ratio = picture.devicePixelRatio();
    // Rounded up so that an odd last column keeps a place: 501 pixels at ratio 2 give 251. The
    // cell indexes in logical_mask stay in bounds because of this.
    return QSize(qCeil(picture.width() / ratio), qCeil(picture.height() / ratio));
}

QRegion logical_mask(const QPixmap &picture)
{
    const qreal ratio = picture.devicePixelRatio();
    if (ratio == 1)
        return QRegion(picture.mask());

    // Each logical pixel counts its device pixels, and those of them that aren't fully
    // transparent (the pixels QPixmap::mask() takes).
    const QImage device = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    const QSize size = logical_size(picture);
    std::vector<int> cells(size_t(size.width()) * size_t(size.height()));
    std::vector<int> shown(cells.size());
    for (int y = 0; y < device.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(device.constScanLine(y));
        const size_t row = size_t(int(y / ratio)) * size_t(size.width());
        for (int x = 0; x < device.width(); ++x) {
            const size_t cell = row + size_t(int(x / ratio));
            ++cells[cell];
            shown[cell] += qAlpha(line[x]) > 0 ? 1 : 0;
        }
    }
    QImage logical(size, QImage::Format_MonoLSB);
    logical.setColorCount(2);
    logical.setColor(0, QColor(Qt::color0).rgba());
    logical.setColor(1, QColor(Qt::color1).rgba());
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const size_t cell = size_t(y) * size_t(size.width()) + size_t(x);
            // A logical pixel is inside only when all its device pixels show: 3 of 4 leave it out.
            // Comparing with the counted number, not a fixed 4, lets a cell cut short at the edge
            // qualify.
            logical.setPixel(x, y, cells[cell] > 0 && shown[cell] == cells[cell] ? 1 : 0);
        }
    }
    return QRegion(QBitmap::fromImage(logical));
}
