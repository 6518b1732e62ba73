#pragma once

#include <QImage>
#include <QPixmap>

// Without a compositing manager the X server shows a window pixel that is partly transparent as
// its colour darkened by its transparency: a half-transparent rim would be a ring of dark dots.

// The picture with every pixel inside its shape (any pixel that isn't fully transparent, as the
// window's mask takes it) made opaque in its own colour; fully transparent pixels stay so.
QImage opaque_inside_shape(const QImage &face);

// The face as the window shows it: as it is when a compositor blends its edge, made opaque inside
// its shape when none does.
QPixmap face_for_desktop(const QPixmap &face, bool composited);
