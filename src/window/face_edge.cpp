#include "face_edge.h"

QImage opaque_inside_shape(const QImage &face)
{
    // Straight alpha, so that a pixel keeps its colour when it loses its transparency.
    QImage opaque = face.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < opaque.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(opaque.scanLine(y));
        for (int x = 0; x < opaque.width(); ++x) {
            if (qAlpha(line[x]) != 0)
                line[x] |= 0xff000000u;
        }
    }
    return opaque;
}

QPixmap face_for_desktop(const QPixmap &face, bool composited)
{
    if (composited || face.isNull() || !face.hasAlphaChannel())
        return face;
    return QPixmap::fromImage(opaque_inside_shape(face.toImage()));
}
