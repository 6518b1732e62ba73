#pragma once

#include <QImage>
#include <QPoint>
#include <QRegion>

// The pixels of an alpha-only picture that aren't transparent, `offset` further: a rectangle
// one pixel high for each run of them, row by row and left to right.
QRegion covered_pixels(const QImage &picture, const QPoint &offset);

// The part of such runs that lies in `region`, in the same form.
QRegion runs_within(const QRegion &runs, const QRegion &region);
