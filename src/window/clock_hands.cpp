#include "clock_hands.h"

#include "app/program_state.h"

#include <QRectF>
#include <QtMath>

#include <algorithm>

namespace {

QRect hand_bounding_rect(const QPoint &center, qreal angle, int length, int pen_width)
{
    std::vector<QRect> boxes;
    add_hand_boxes(boxes, center, angle, length, pen_width);
    QRect bounds;
    for (const QRect &box : boxes)
        bounds |= box;
    return bounds;
}

} // namespace

void add_hand_boxes(std::vector<QRect> &boxes, const QPoint &center, qreal angle, int length,
                    int pen_width)
{
    const qreal radians = qDegreesToRadians(angle);
    const QPointF direction(qSin(radians), -qCos(radians));
    const int margin = pen_width / 2 + 1;
    const int pieces = qMax(1, length / 16);
    for (int piece = 0; piece < pieces; ++piece) {
        const QPointF from = QPointF(center) + qreal(length) * piece / pieces * direction;
        const QPointF to = QPointF(center) + qreal(length) * (piece + 1) / pieces * direction;
        boxes.push_back(QRectF(from, to).normalized().toAlignedRect().adjusted(-margin, -margin,
                                                                               margin, margin));
    }
}

QRegion region_of_boxes(const std::vector<QRect> &boxes)
{
    // A band at a time, between one box edge and the next: in each band the boxes crossing it
    // give a few spans, merged where they touch. The region comes out in the order it keeps,
    // so no union is needed. QRegion's union, a box at a time, was a fifth of a tick's work.
    std::vector<int> edges;
    edges.reserve(2 * boxes.size());
    for (const QRect &box : boxes) {
        if (box.isEmpty())
            continue;
        edges.push_back(box.top());
        edges.push_back(box.bottom() + 1);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

    std::vector<QRect> rects;
    rects.reserve(2 * boxes.size());
    std::vector<std::pair<int, int>> spans;
    spans.reserve(boxes.size());
    size_t band_start = 0; // where the last band's rectangles begin in `rects`
    for (size_t edge = 0; edge + 1 < edges.size(); ++edge) {
        const int top = edges[edge];
        const int bottom = edges[edge + 1]; // one past the band
        spans.clear();
        for (const QRect &box : boxes) {
            if (!box.isEmpty() && box.top() <= top && box.bottom() + 1 >= bottom)
                spans.emplace_back(box.left(), box.right() + 1);
        }
        std::sort(spans.begin(), spans.end());
        size_t merged = 0;
        for (size_t i = 1; i < spans.size(); ++i) {
            if (spans[i].first <= spans[merged].second)
                spans[merged].second = qMax(spans[merged].second, spans[i].second);
            else
                spans[++merged] = spans[i];
        }
        if (!spans.empty())
            spans.resize(merged + 1);

        // A band just under one with the same spans makes that one taller.
        const size_t last_band = rects.size() - band_start;
        bool same
            = !rects.empty() && last_band == spans.size() && rects[band_start].bottom() + 1 == top;
        for (size_t i = 0; same && i < spans.size(); ++i) {
            const QRect &above = rects[band_start + i];
            same = above.left() == spans[i].first && above.right() + 1 == spans[i].second;
        }
        if (same) {
            for (size_t i = band_start; i < rects.size(); ++i)
                rects[i].setBottom(bottom - 1);
            continue;
        }
        if (spans.empty())
            continue;
        band_start = rects.size();
        for (const auto &[left, right] : spans)
            rects.push_back(QRect(left, top, right - left, bottom - top));
    }
    QRegion region;
    region.setRects(rects.data(), int(rects.size()));
    return region;
}

namespace {

void add_hands_boxes(std::vector<QRect> &boxes, const QPoint &center, const HandAngles &angles,
                     const ProgramState &state)
{
    const int cap = state.cel + 3;
    boxes.push_back(QRect(center - QPoint(cap, cap), QSize(2 * cap, 2 * cap)));
    add_hand_boxes(boxes, center, angles.second, state.sec_s, 2);
    add_hand_boxes(boxes, center, angles.hour, state.hour_s, state.bh);
    add_hand_boxes(boxes, center, angles.minute, state.min_s, state.mh);
}

} // namespace

QRegion hands_region(const QPoint &center, const HandAngles &angles, const ProgramState &state)
{
    std::vector<QRect> boxes;
    add_hands_boxes(boxes, center, angles, state);
    return region_of_boxes(boxes);
}

QRect minute_layer_rect(const QPoint &center, const HandAngles &angles, const ProgramState &state)
{
    const int cap = state.cel + 3;
    return QRect(center - QPoint(cap, cap), QSize(2 * cap, 2 * cap))
           | hand_bounding_rect(center, angles.hour, state.hour_s, state.bh)
           | hand_bounding_rect(center, angles.minute, state.min_s, state.mh);
}

QRegion tick_region(const QPoint &center, const HandAngles &before, const HandAngles &after,
                    const ProgramState &state)
{
    std::vector<QRect> boxes;
    boxes.reserve(64);
    if (before.hour != after.hour || before.minute != after.minute) {
        add_hands_boxes(boxes, center, before, state);
        add_hands_boxes(boxes, center, after, state);
    } else {
        // The hour and minute hands and the cap stand still: only the second hand's old and new
        // places change, and the picture of the others is put over them again there.
        add_hand_boxes(boxes, center, before.second, state.sec_s, 2);
        add_hand_boxes(boxes, center, after.second, state.sec_s, 2);
    }
    return region_of_boxes(boxes);
}
