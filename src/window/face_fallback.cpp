#include "face_fallback.h"

#include "face_catalogue.h"

#include <QDir>
#include <QImageReader>
#include <QPainter>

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

namespace {

QPixmap load_picture(const QString &base_path, const QString &file_name)
{
    if (!is_plain_file_name(file_name))
        return {};
    return load_png(QDir(base_path).filePath(file_name));
}

} // namespace

QPixmap load_face(const QString &base_path, const QString &file_name,
                  const std::optional<QString> &sizek)
{
    QPixmap face = load_picture(base_path, file_name);
    if (!face.isNull())
        return face;

    const char tier = size_letter(sizek);
    const QString gold = face_file(gold_design, tier != 0 ? tier : 'b');
    face = load_picture(base_path, gold);
    if (!face.isNull()) {
        qWarning("Orlune: can't load the face picture \"%s\" from %s; showing \"%s\"",
                 qPrintable(file_name), qPrintable(base_path), qPrintable(gold));
        return face;
    }
    qWarning("Orlune: can't load the face picture \"%s\" nor \"%s\" from %s; showing a plain dial",
             qPrintable(file_name), qPrintable(gold), qPrintable(base_path));
    return plain_dial();
}

QPixmap plain_dial()
{
    QPixmap dial(250, 250);
    dial.fill(Qt::transparent);
    QPainter painter(&dial);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x55, 0x55, 0x55), 4));
    painter.setBrush(QColor(0xf4, 0xf1, 0xea));
    painter.drawEllipse(QPointF(125, 125), 120, 120);
    return dial;
}
