#include "face_fallback.h"

#include "face_catalogue.h"

#include <QBitmap>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QtMath>

bool is_plain_file_name(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QChar::Null);
}

QPixmap load_png(const QString &path)
{
    // Only Qt's own PNG reader: probing for a format would load every image format plugin
    // (and their libraries) for pictures that are always PNG.
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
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
    return QSize(qCeil(picture.width() / ratio), qCeil(picture.height() / ratio));
}

QRegion logical_mask(const QPixmap &picture)
{
    const qreal ratio = picture.devicePixelRatio();
    if (ratio == 1)
        return QRegion(picture.mask());

    // As QPixmap::mask() does it: every pixel that isn't fully transparent.
    const QImage device = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    QImage logical(logical_size(picture), QImage::Format_MonoLSB);
    logical.setColorCount(2);
    logical.setColor(0, QColor(Qt::color0).rgba());
    logical.setColor(1, QColor(Qt::color1).rgba());
    logical.fill(0);
    for (int y = 0; y < device.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(device.constScanLine(y));
        for (int x = 0; x < device.width(); ++x) {
            if (qAlpha(line[x]) > 0)
                logical.setPixel(int(x / ratio), int(y / ratio), 1);
        }
    }
    return QRegion(QBitmap::fromImage(logical));
}
