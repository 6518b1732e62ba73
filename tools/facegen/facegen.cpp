// Renders Orlune's clock faces (three designs, three sizes each, at plain and at twice the
// resolution) as PNGs with alpha, and the application icon in the hicolor theme's sizes.
//
// Every face is drawn in a 250x250 design space centred on the origin and scaled down for the
// medium and small sizes, so each size is rendered crisply rather than resampled. The clock
// paints its hands (up to 110 design units long, black, with a pure red second hand) over these
// pictures, so faces stay light where the hands sweep and never use that red.

#include <QConicalGradient>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>
#include <QtMath>

#include <functional>

namespace {

constexpr int kLargeSize = 250;

struct Canvas
{
    QPainter &p;
    qreal scale; // device pixels per design unit

    // Keeps thin strokes visible at the small size, where a straight scale would fade them.
    qreal width(qreal designWidth, qreal minPixels) const
    {
        return qMax(designWidth, minPixels / scale);
    }
};

QPointF polar(qreal radius, qreal minutes)
{
    const qreal a = qDegreesToRadians(minutes * 6.0);
    return {radius * qSin(a), -radius * qCos(a)};
}

void radialTick(const Canvas &c, qreal minutes, qreal outer, qreal inner, qreal width,
                const QColor &color, Qt::PenCapStyle cap = Qt::FlatCap)
{
    c.p.setPen(QPen(color, width, Qt::SolidLine, cap));
    c.p.drawLine(polar(outer, minutes), polar(inner, minutes));
}

// Text as a path: outlines scale exactly with the painter instead of being hinted per size.
void centredText(const Canvas &c, const QString &text, const QFont &font, const QPointF &centre,
                 const QColor &color)
{
    QPainterPath path;
    path.addText(0, 0, font, text);
    const QRectF box = path.boundingRect();
    path.translate(centre - box.center());
    c.p.fillPath(path, color);
}

void fillCircle(const Canvas &c, qreal radius, const QBrush &brush)
{
    c.p.setPen(Qt::NoPen);
    c.p.setBrush(brush);
    c.p.drawEllipse(QPointF(0, 0), radius, radius);
}

void strokeCircle(const Canvas &c, qreal radius, const QColor &color, qreal width)
{
    c.p.setPen(QPen(color, width));
    c.p.setBrush(Qt::NoBrush);
    c.p.drawEllipse(QPointF(0, 0), radius, radius);
}

// Outer edge of every round face; leaves half a pixel of room at the odd small size.
constexpr qreal kRimRadius = 123.5;

void drawGold(const Canvas &c)
{
    constexpr qreal dialRadius = 111.5;

    // Bezel: a conical sweep of golds reads as polished metal catching light from several sides.
    QConicalGradient metal(0, 0, 135);
    metal.setColorAt(0.00, QColor(0xf6, 0xe3, 0xa1));
    metal.setColorAt(0.12, QColor(0xc9, 0x97, 0x3c));
    metal.setColorAt(0.27, QColor(0xa6, 0x74, 0x22));
    metal.setColorAt(0.40, QColor(0xe2, 0xbd, 0x66));
    metal.setColorAt(0.50, QColor(0xfb, 0xec, 0xb4));
    metal.setColorAt(0.62, QColor(0xd0, 0xa0, 0x45));
    metal.setColorAt(0.76, QColor(0x9c, 0x6b, 0x1e));
    metal.setColorAt(0.88, QColor(0xd9, 0xb0, 0x58));
    metal.setColorAt(1.00, QColor(0xf6, 0xe3, 0xa1));
    fillCircle(c, kRimRadius, metal);

    // Soft light from the top left over the whole bezel.
    QRadialGradient sheen(QPointF(-40, -55), 190);
    sheen.setColorAt(0.0, QColor(255, 250, 230, 70));
    sheen.setColorAt(0.6, QColor(255, 250, 230, 0));
    sheen.setColorAt(1.0, QColor(60, 35, 0, 60));
    fillCircle(c, kRimRadius, sheen);

    strokeCircle(c, kRimRadius - 0.5, QColor(0x7a, 0x52, 0x12, 200), c.width(1.0, 0.8));
    // A raised inner lip between bezel and dial.
    strokeCircle(c, dialRadius + 3.0, QColor(0xfb, 0xee, 0xc2, 190), c.width(1.2, 0.8));
    strokeCircle(c, dialRadius + 1.0, QColor(0x80, 0x58, 0x18), c.width(2.0, 1.0));

    QRadialGradient ivory(QPointF(-25, -35), 150);
    ivory.setColorAt(0.0, QColor(0xff, 0xfd, 0xf6));
    ivory.setColorAt(0.7, QColor(0xfa, 0xf3, 0xe2));
    ivory.setColorAt(1.0, QColor(0xf0, 0xe4, 0xc8));
    fillCircle(c, dialRadius, ivory);

    // Slight shade just inside the bezel so the dial sits below it.
    QRadialGradient shade(QPointF(0, 0), dialRadius);
    shade.setColorAt(0.90, QColor(110, 80, 30, 0));
    shade.setColorAt(1.00, QColor(110, 80, 30, 55));
    fillCircle(c, dialRadius, shade);

    const QColor ink(0x3b, 0x2f, 0x20);
    const QColor gold(0xa8, 0x78, 0x26);
    for (int m = 0; m < 60; ++m) {
        if (m % 5 != 0)
            radialTick(c, m, 107.0, 101.5, c.width(1.0, 0.7), ink);
    }
    for (int h = 0; h < 12; ++h) {
        if (h % 3 == 0) {
            // Quarter marks: a gold wedge pointing at the centre, outlined in ink.
            const qreal m = h * 5;
            QPainterPath wedge;
            wedge.moveTo(polar(107.0, m - 0.55));
            wedge.lineTo(polar(107.0, m + 0.55));
            wedge.lineTo(polar(93.0, m));
            wedge.closeSubpath();
            c.p.setPen(QPen(ink, c.width(0.9, 0.6), Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            c.p.setBrush(gold);
            c.p.drawPath(wedge);
        } else {
            radialTick(c, h * 5, 107.0, 95.0, 3.0, ink);
        }
    }

    QFont serif(QStringLiteral("DejaVu Serif"));
    serif.setPixelSize(19);
    const char *numerals[] = {"12", "3", "6", "9"};
    for (int q = 0; q < 4; ++q)
        centredText(c, QString::fromLatin1(numerals[q]), serif, polar(78.0, q * 15), ink);

    // Fine chapter ring inside the ticks, as on a classic dial.
    strokeCircle(c, 99.0, QColor(0x3b, 0x2f, 0x20, 90), c.width(0.6, 0.5));
}

// Point where the ray at the given clock position meets a rounded square centred on the origin.
QPointF onRoundedSquare(qreal half, qreal corner, qreal minutes)
{
    const QPointF dir = polar(1.0, minutes);
    // Solve in the first octant (x >= y >= 0) and mirror back.
    const qreal ax = qAbs(dir.x());
    const qreal ay = qAbs(dir.y());
    const bool swapped = ay > ax;
    const qreal dx = swapped ? ay : ax;
    const qreal dy = swapped ? ax : ay;
    const qreal straight = half - corner;
    qreal t = half / dx;
    if (t * dy > straight) {
        // Past the flat side: intersect with the corner arc centred at (straight, straight).
        const qreal b = dx * straight + dy * straight;
        const qreal cc = 2 * straight * straight - corner * corner;
        t = b + qSqrt(b * b - cc);
    }
    return {dir.x() * t, dir.y() * t};
}

void drawSquare(const Canvas &c)
{
    constexpr qreal half = kRimRadius;
    constexpr qreal outerCorner = 26.0;
    constexpr qreal frame = 5.0;
    constexpr qreal faceHalf = half - frame;
    constexpr qreal faceCorner = outerCorner - frame;

    QLinearGradient graphite(-half, -half, half, half);
    graphite.setColorAt(0.0, QColor(0x5a, 0x60, 0x69));
    graphite.setColorAt(0.5, QColor(0x33, 0x37, 0x3d));
    graphite.setColorAt(1.0, QColor(0x22, 0x25, 0x2a));
    c.p.setPen(Qt::NoPen);
    c.p.setBrush(graphite);
    c.p.drawRoundedRect(QRectF(-half, -half, 2 * half, 2 * half), outerCorner, outerCorner);
    // A lighter outer edge keeps the frame readable on dark desktops.
    const qreal edge = c.width(1.0, 0.8);
    const qreal edgeInset = edge / 2;
    c.p.setPen(QPen(QColor(0x9a, 0xa1, 0xaa, 170), edge));
    c.p.setBrush(Qt::NoBrush);
    c.p.drawRoundedRect(QRectF(-half + edgeInset, -half + edgeInset, 2 * (half - edgeInset),
                               2 * (half - edgeInset)),
                        outerCorner - edgeInset, outerCorner - edgeInset);
    c.p.setPen(Qt::NoPen);

    QLinearGradient paper(0, -faceHalf, 0, faceHalf);
    paper.setColorAt(0.0, QColor(0xfc, 0xfc, 0xfb));
    paper.setColorAt(1.0, QColor(0xe8, 0xea, 0xec));
    c.p.setBrush(paper);
    const QRectF face(-faceHalf, -faceHalf, 2 * faceHalf, 2 * faceHalf);
    c.p.drawRoundedRect(face, faceCorner, faceCorner);

    // Thin inner shadow along the top edge makes the frame read as raised.
    QLinearGradient inset(0, -faceHalf, 0, -faceHalf + 6);
    inset.setColorAt(0.0, QColor(0, 0, 0, 45));
    inset.setColorAt(1.0, QColor(0, 0, 0, 0));
    c.p.setBrush(inset);
    c.p.drawRoundedRect(face, faceCorner, faceCorner);

    // Marks follow a rounded square just inside the face, pointing at the centre.
    constexpr qreal track = faceHalf - 5.0;
    constexpr qreal trackCorner = faceCorner - 5.0;
    const QColor ink(0x2a, 0x2e, 0x34);
    const QColor soft(0x5c, 0x63, 0x6c);
    for (int m = 0; m < 60; ++m) {
        const QPointF out = onRoundedSquare(track, trackCorner, m);
        const QPointF unit = out / qSqrt(QPointF::dotProduct(out, out));
        qreal length;
        qreal width;
        QColor color = ink;
        if (m % 15 == 0) {
            length = 20.0;
            width = 6.0;
        } else if (m % 5 == 0) {
            length = 13.0;
            width = 3.5;
        } else {
            length = 5.5;
            width = c.width(1.2, 0.8);
            color = soft;
        }
        c.p.setPen(QPen(color, width, Qt::SolidLine, Qt::FlatCap));
        c.p.drawLine(out, out - unit * length);
    }
}

// The two layers without the dial's marks; the ring's marks come from the caller, since the
// icon draws fewer and bolder ones than the face.
void drawTwoLayerDiscs(const Canvas &c, const std::function<void()> &ringMarks)
{
    constexpr qreal innerRadius = 95.0;

    // Outer layer: a slate ring lit from the top left.
    QLinearGradient slate(-90, -110, 90, 110);
    slate.setColorAt(0.0, QColor(0x7d, 0x8d, 0xa0));
    slate.setColorAt(1.0, QColor(0x4b, 0x5a, 0x6c));
    fillCircle(c, kRimRadius, slate);
    strokeCircle(c, kRimRadius - 0.6, QColor(0xc6, 0xd2, 0xde, 150), c.width(1.2, 0.8));

    ringMarks();

    // The inner disc casts a soft shadow onto the ring, so the layers read as stacked.
    QRadialGradient shadow(QPointF(1.5, 2.5), innerRadius + 7);
    shadow.setColorAt(innerRadius / (innerRadius + 7) - 0.02, QColor(10, 20, 35, 110));
    shadow.setColorAt(1.0, QColor(10, 20, 35, 0));
    c.p.setPen(Qt::NoPen);
    c.p.setBrush(shadow);
    c.p.drawEllipse(QPointF(1.5, 2.5), innerRadius + 7, innerRadius + 7);

    QRadialGradient porcelain(QPointF(-30, -40), 170);
    porcelain.setColorAt(0.0, QColor(0xfd, 0xfe, 0xff));
    porcelain.setColorAt(1.0, QColor(0xe3, 0xe8, 0xee));
    fillCircle(c, innerRadius, porcelain);
    strokeCircle(c, innerRadius - 0.5, QColor(0x3e, 0x4b, 0x5a, 120), c.width(1.0, 0.7));
}

const QColor kTwoLayerChalk(0xee, 0xf2, 0xf6);
const QColor kTwoLayerInk(0x2c, 0x37, 0x44);

void drawTwoLayer(const Canvas &c)
{
    drawTwoLayerDiscs(c, [&c] {
        for (int m = 0; m < 60; ++m) {
            if (m % 5 == 0)
                radialTick(c, m, 119.0, 110.0, 3.0, kTwoLayerChalk);
            else
                radialTick(c, m, 119.0, 114.0, c.width(1.2, 0.8), QColor(0xdd, 0xe4, 0xec, 220));
        }
    });

    const QColor &ink = kTwoLayerInk;
    for (int h = 0; h < 12; ++h) {
        if (h == 0) {
            // A double bar at twelve orients the dial at a glance.
            for (qreal offset : {-0.55, 0.55}) {
                const QPointF shift(offset * 6.0, 0);
                c.p.setPen(QPen(ink, 3.6, Qt::SolidLine, Qt::RoundCap));
                c.p.drawLine(polar(88.0, 0) + shift, polar(72.0, 0) + shift);
            }
        } else {
            const bool quarter = h % 3 == 0;
            radialTick(c, h * 5, 88.0, quarter ? 72.0 : 77.0, quarter ? 5.0 : 3.6, ink,
                       Qt::RoundCap);
        }
    }
}

// The application icon: the two-layer dial at ten past ten, the hands spread around the twelve
// so the shape reads as a clock even at 16 px. Marks thinner than about a pixel would only blur
// into grey there, so the smaller an icon, the fewer and bolder its marks.
void drawIcon(const Canvas &c)
{
    const qreal pixels = c.scale * kLargeSize;
    const bool ringTicks = pixels >= 32;
    const bool hourTicks = pixels >= 48;
    const bool secondHand = pixels >= 32;

    drawTwoLayerDiscs(c, [&] {
        if (!ringTicks)
            return;
        for (int m = 0; m < 60; m += 5)
            radialTick(c, m, 119.0, 109.0, c.width(4.0, 1.0), kTwoLayerChalk);
    });

    const QColor &ink = kTwoLayerInk;
    if (hourTicks) {
        for (int h = 0; h < 12; ++h) {
            const bool quarter = h % 3 == 0;
            radialTick(c, h * 5, 88.0, quarter ? 70.0 : 76.0, quarter ? 7.0 : 4.5, ink,
                       Qt::RoundCap);
        }
    } else {
        // Only the twelve, as a dot, gives the small dial its top.
        c.p.setPen(Qt::NoPen);
        c.p.setBrush(ink);
        const qreal dot = c.width(7.0, 1.4);
        c.p.drawEllipse(polar(80.0, 0), dot, dot);
    }

    // Hands in clock positions (minutes on the dial): the hour hand at 10:10 has moved a sixth
    // of the way from ten towards eleven.
    const qreal hourAt = (10 + 10.0 / 60) * 5;
    const qreal minuteAt = 10;
    const auto hand = [&](qreal at, qreal length, qreal tail, qreal width, const QColor &color) {
        c.p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
        c.p.drawLine(polar(-tail, at), polar(length, at));
    };
    hand(hourAt, 52.0, 10.0, c.width(11.0, 1.6), ink);
    hand(minuteAt, 80.0, 12.0, c.width(8.0, 1.3), ink);
    if (secondHand)
        hand(33, 84.0, 20.0, c.width(2.6, 0.9), QColor(0xd6, 0x2b, 0x2b));

    c.p.setPen(Qt::NoPen);
    c.p.setBrush(ink);
    const qreal cap = c.width(9.0, 1.2);
    c.p.drawEllipse(QPointF(0, 0), cap, cap);
}

struct Design
{
    QString baseName;
    std::function<void(const Canvas &)> draw;
};

struct Size
{
    QString suffix;
    int pixels;
};

// Antialiasing leaves a faint fringe of nearly transparent pixels whose colours are mostly
// rounding noise (even pure red at alpha 1). Dropping them keeps the window shape, which the
// clock derives from alpha, tight and the face free of stray colours.
void clearFringe(QImage &image)
{
    constexpr int kMinAlpha = 24;
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) < kMinAlpha)
                line[x] = 0;
        }
    }
}

// The second hand is pure red; a face pixel of that colour would hide it.
bool containsSecondHandRed(const QImage &image)
{
    const QImage plain = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < plain.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(plain.constScanLine(y));
        for (int x = 0; x < plain.width(); ++x) {
            if (qAlpha(line[x]) > 0 && (line[x] & 0xffffff) == 0xff0000)
                return true;
        }
    }
    return false;
}

// `pixels` is the picture's size on screen; `ratio` device pixels make up one of its pixels.
QImage paint(const std::function<void(const Canvas &)> &draw, int pixels, int ratio = 1)
{
    QImage image(pixels * ratio, pixels * ratio, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The clock centres its hands at (width / 2, height / 2) in integer screen pixels, also on a
    // sharp picture of an odd size.
    p.translate((pixels / 2) * ratio, (pixels / 2) * ratio);
    const qreal scale = qreal(pixels * ratio) / kLargeSize;
    p.scale(scale, scale);
    draw(Canvas{p, scale});
    p.end();
    return image;
}

QImage render(const Design &design, const Size &size, int ratio)
{
    QImage image = paint(design.draw, size.pixels, ratio);
    clearFringe(image);
    return image;
}

// Icons keep their faint antialiased edge: no window shape is cut from them.
bool writeIcons(const QDir &out, QTextStream &err)
{
    for (const int pixels : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString folder = QStringLiteral("icons/hicolor/%1x%1/apps").arg(pixels);
        const QString path = out.filePath(folder + QStringLiteral("/orlune.png"));
        if (!out.mkpath(folder)) {
            err << "cannot create " << out.filePath(folder) << '\n';
            return false;
        }
        if (!paint(drawIcon, pixels).save(path, "PNG")) {
            err << "cannot write " << path << '\n';
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // Rendering needs fonts but no screen; this keeps it working on headless build machines.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);

    if (argc != 2) {
        err << "usage: orlune-facegen OUTPUT_DIR\n";
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(QStringLiteral("."))) {
        err << "cannot create " << out.path() << '\n';
        return 1;
    }

    const Design designs[] = {
        {QStringLiteral("Золотые_часы"), drawGold},
        {QStringLiteral("Квадратные"), drawSquare},
        {QStringLiteral("Двухслойные"), drawTwoLayer},
    };
    const Size sizes[] = {
        {QString(), kLargeSize},
        {QStringLiteral("M100"), 200},
        {QStringLiteral("D2"), 125},
    };

    // Each face also at twice its resolution, "<name>@2x.png", for screens scaled above 100 %.
    const struct
    {
        int ratio;
        QString suffix;
    } resolutions[] = {{1, QString()}, {2, QStringLiteral("@2x")}};

    for (const Design &design : designs) {
        for (const Size &size : sizes) {
            for (const auto &resolution : resolutions) {
                const QString path = out.filePath(design.baseName + size.suffix + resolution.suffix
                                                  + QStringLiteral(".png"));
                const QImage image = render(design, size, resolution.ratio);
                if (containsSecondHandRed(image)) {
                    err << path << " would contain the second hand's red\n";
                    return 1;
                }
                if (!image.save(path, "PNG")) {
                    err << "cannot write " << path << '\n';
                    return 1;
                }
            }
        }
    }
    return writeIcons(out, err) ? 0 : 1;
}
