#pragma once

#include <QPixmap>
#include <QRegion>
#include <QSize>
#include <QString>

#include <optional>

// A PNG picture, or a null pixmap when it can't be read.
QPixmap load_png(const QString &path);

// The picture at `path` for a screen of `device_pixel_ratio`: above 1 its twice-as-fine version
// "<name>@2x.png" beside it, with a device pixel ratio of 2, so that it is shown at the same
// size but sharp; the plain picture when there is no such file.
QPixmap load_sharp_png(const QString &path, qreal device_pixel_ratio);

// "<name>@2x.png" for "<name>.png".
QString sharp_file_name(const QString &file_name);

// Whether a name from the settings file may be opened in the resource folder: a plain file name,
// never a path that leads elsewhere.
bool is_plain_file_name(const QString &name);

// The face picture `file_name` from `base_path`, sharp for `device_pixel_ratio`. When it can't
// be loaded the clock shows the gold face of the same size tier (large for an unknown size),
// and when that fails too a plain painted dial, so that it always stays visible and its menu
// reachable.
QPixmap load_face(const QString &base_path, const QString &file_name,
                  const std::optional<QString> &sizek, qreal device_pixel_ratio = 1);

// A light round dial of the large size, drawn without any picture.
QPixmap plain_dial(qreal device_pixel_ratio = 1);

// The size a picture takes on screen, in the toolkit's logical pixels.
QSize logical_size(const QPixmap &picture);

// The opaque part of a picture in logical pixels, for the window's shape. A logical pixel of a
// sharp picture belongs to it when none of its device pixels is fully transparent: without a
// compositor such a pixel inside the shape would show black.
QRegion logical_mask(const QPixmap &picture);
