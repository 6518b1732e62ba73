#include "pixel_runs.h"

#include <algorithm>
#include <vector>

QRegion covered_pixels(const QImage &picture, const QPoint &offset)
{
    std::vector<QRect> runs;
    for (int y = 0; y < picture.height(); ++y) {
        const uchar *line = picture.constScanLine(y);
        for (int x = 0; x < picture.width();) {
            if (!line[x]) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < picture.width() && line[x])
                ++x;
            runs.push_back(QRect(start + offset.x(), y + offset.y(), x - start, 1));
        }
    }
    // Apart from each other and in the order a region keeps.
    QRegion region;
    region.setRects(runs.data(), int(runs.size()));
    return region;
}

QRegion runs_within(const QRegion &runs, const QRegion &region)
{
    // Each of the region's rectangles against the runs of its rows alone, found by halving:
    // the toolkit's intersection walks every run, and a tick asks this of a few rows.
    std::vector<QRect> inside;
    const QRect *const first = runs.begin();
    const QRect *const last = runs.end();
    const QRect *band = region.begin();
    while (band != region.end()) {
        // The region's rectangles of one band share their rows and come left to right.
        const QRect *band_end = band;
        while (band_end != region.end() && band_end->top() == band->top())
            ++band_end;
        const QRect *run = std::lower_bound(first, last, band->top(),
                                            [](const QRect &r, int top) { return r.top() < top; });
        for (; run != last && run->top() <= band->bottom(); ++run) {
            for (const QRect *piece = band; piece != band_end; ++piece) {
                const int left = qMax(run->left(), piece->left());
                const int right = qMin(run->right(), piece->right());
                if (left <= right)
                    inside.push_back(QRect(left, run->top(), right - left + 1, 1));
            }
        }
        band = band_end;
    }
    QRegion within;
    within.setRects(inside.data(), int(inside.size()));
    return within;
}
