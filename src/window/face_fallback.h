#pragma once

#include <QPixmap>
#include <QString>

#include <optional>

// A PNG picture, or a null pixmap when it can't be read.
QPixmap load_png(const QString &path);

// Whether a name from the settings file may be opened in the resource folder: a plain file name,
// never a path that leads elsewhere.
bool is_plain_file_name(const QString &name);

// The face picture `file_name` from `base_path`. When it can't be loaded the clock shows the
// gold face of the same size tier (large for an unknown size), and when that fails too a plain
// painted dial, so that it always stays visible and its menu reachable.
QPixmap load_face(const QString &base_path, const QString &file_name,
                  const std::optional<QString> &sizek);

// A light round dial of the large size, drawn without any picture.
QPixmap plain_dial();
