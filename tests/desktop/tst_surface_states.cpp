#include "desktop/pointer_track.h"
#include "desktop/surface_wishes.h"

#include <QtTest>

#include <variant>

// The states the clock's layer surface goes through, and the pointer's drags over it, from the
// compositor's events in the order it sends them. No compositor is needed: each row is the
// sequence of events a compositor sent in a case users meet.
class SurfaceStatesTest : public QObject
{
    Q_OBJECT

private slots:
    void wishes_data();
    void wishes();
    void drags_data();
    void drags();
};

namespace {

// What happens to the surface.
enum class SurfaceStep { Made, Pictured, ShowDesktopOn, ShowDesktopOff };
using SurfaceSteps = QVector<SurfaceStep>;

// What the compositor tells of the pointer, and the toolkit's press that begins a drag.
struct SurfaceAt
{
    QPointF place;
};
struct InSurface
{
    QPointF position;
};
struct Frame
{
};
struct Press
{
    uint32_t time;
};
struct Release
{
};
struct Moved
{
    QPointF step;
};
struct Lost
{
};
struct BeginDrag
{
    uint32_t time;
    QPointF fallback;
};
using PointerStep
    = std::variant<SurfaceAt, InSurface, Frame, Press, Release, Moved, Lost, BeginDrag>;
using PointerSteps = QVector<PointerStep>;

// Two monitors side by side, the right one 300 px lower: a corner above it that no monitor covers.
const std::vector<QRect> desk{{0, 0, 1280, 800}, {1280, 300, 1280, 800}};

} // namespace

Q_DECLARE_METATYPE(SurfaceSteps)
Q_DECLARE_METATYPE(PointerSteps)
Q_DECLARE_METATYPE(SurfaceWishes::Layer)
Q_DECLARE_METATYPE(SurfaceWishes::Keyboard)
Q_DECLARE_METATYPE(EmptyFrame)

void SurfaceStatesTest::wishes_data()
{
    QTest::addColumn<SurfaceSteps>("steps");
    QTest::addColumn<SurfaceWishes::Layer>("layer");
    QTest::addColumn<SurfaceWishes::Keyboard>("keyboard");
    // How many of the steps change what is asked, each needing a commit of its own.
    QTest::addColumn<int>("changes");

    using S = SurfaceStep;
    using L = SurfaceWishes::Layer;
    using K = SurfaceWishes::Keyboard;
    QTest::newRow("appears with no keyboard") << SurfaceSteps{S::Made} << L::Bottom << K::None << 0;
    QTest::newRow("first picture: keyboard on demand")
        << SurfaceSteps{S::Made, S::Pictured} << L::Bottom << K::OnDemand << 1;
    QTest::newRow("later pictures change nothing")
        << SurfaceSteps{S::Made, S::Pictured, S::Pictured, S::Pictured} << L::Bottom << K::OnDemand
        << 1;
    QTest::newRow("Show Desktop: top layer, no keyboard")
        << SurfaceSteps{S::Made, S::Pictured, S::ShowDesktopOn} << L::Top << K::None << 2;
    QTest::newRow("Show Desktop said twice: one change")
        << SurfaceSteps{S::Made, S::Pictured, S::ShowDesktopOn, S::ShowDesktopOn} << L::Top
        << K::None << 2;
    QTest::newRow("Show Desktop ends: bottom layer, keyboard on demand")
        << SurfaceSteps{S::Made, S::Pictured, S::ShowDesktopOn, S::ShowDesktopOff} << L::Bottom
        << K::OnDemand << 3;
    QTest::newRow("Show Desktop before the first picture")
        << SurfaceSteps{S::Made, S::ShowDesktopOn, S::Pictured} << L::Top << K::None << 2;
    // KWin 5.27 takes a new layer only with a new surface, and a new connection brings one.
    QTest::newRow("made anew during Show Desktop: on top, keyboard after its picture, not before")
        << SurfaceSteps{S::Made, S::Pictured, S::ShowDesktopOn, S::Made} << L::Top << K::None << 2;
    QTest::newRow("made anew: no keyboard until its first picture")
        << SurfaceSteps{S::Made, S::Pictured, S::Made} << L::Bottom << K::None << 1;
    QTest::newRow("made anew and pictured: keyboard on demand again")
        << SurfaceSteps{S::Made, S::Pictured, S::Made, S::Pictured} << L::Bottom << K::OnDemand
        << 2;
}

void SurfaceStatesTest::wishes()
{
    QFETCH(SurfaceSteps, steps);
    QFETCH(SurfaceWishes::Layer, layer);
    QFETCH(SurfaceWishes::Keyboard, keyboard);
    QFETCH(int, changes);

    SurfaceWishes wishes;
    int changed = 0;
    for (SurfaceStep step : steps) {
        switch (step) {
        case SurfaceStep::Made:
            wishes.made();
            break;
        case SurfaceStep::Pictured:
            changed += wishes.first_picture() ? 1 : 0;
            break;
        case SurfaceStep::ShowDesktopOn:
        case SurfaceStep::ShowDesktopOff:
            changed += wishes.show_desktop(step == SurfaceStep::ShowDesktopOn) ? 1 : 0;
            break;
        }
    }
    QCOMPARE(wishes.layer(), layer);
    QCOMPARE(wishes.keyboard(), keyboard);
    QCOMPARE(changed, changes);
}

void SurfaceStatesTest::drags_data()
{
    QTest::addColumn<EmptyFrame>("compositor");
    QTest::addColumn<PointerSteps>("steps");
    // Where the drag's pointer is on the desktop after the steps, where there is a drag.
    QTest::addColumn<bool>("dragging");
    QTest::addColumn<QPointF>("pointer");
    QTest::addColumn<bool>("holding");

    const auto wlroots = EmptyFrame::StillInSurface;
    const auto kwin = EmptyFrame::StillOnDesktop;
    // The clock at (100, 100), the pointer at (50, 50) in it, pressed at time 7.
    const PointerSteps pressed{
        SurfaceAt{{100, 100}}, InSurface{{50, 50}}, Frame{}, Press{7}, Frame{}, BeginDrag{7, {}}};

    QTest::newRow("a press: where the pointer was")
        << wlroots << pressed << true << QPointF(150, 150) << true;
    QTest::newRow("absolute motion in the surface")
        << wlroots << pressed + PointerSteps{InSurface{{80, 60}}, Frame{}} << true
        << QPointF(180, 160) << true;
    // The surface followed the pointer exactly: wlroots sends nothing but the frame.
    QTest::newRow("wlroots: the surface followed the pointer")
        << wlroots << pressed + PointerSteps{SurfaceAt{{130, 100}}, Frame{}} << true
        << QPointF(180, 150) << true;
    // KWin's empty frame says that the pointer stayed where it was on the desktop.
    QTest::newRow("KWin: an empty frame after the surface moved")
        << kwin << pressed + PointerSteps{SurfaceAt{{130, 100}}, Frame{}} << true
        << QPointF(150, 150) << true;
    QTest::newRow("a mouse: the press and its motion")
        << kwin
        << pressed
               + PointerSteps{Moved{{30, 0}}, SurfaceAt{{130, 100}}, InSurface{{50, 50}},
                              Moved{{0, 20}}}
        << true << QPointF(180, 170) << true;
    QTest::newRow("a mouse pushed against the top edge and brought back")
        << wlroots << pressed + PointerSteps{Moved{{0, -600}}, Moved{{0, 300}}} << true
        << QPointF(150, 300) << true;
    QTest::newRow("a mouse into the corner no monitor covers")
        << wlroots
        << PointerSteps{SurfaceAt{{1000, 0}}, InSurface{{200, 100}}, Press{7}, BeginDrag{7, {}},
                        Moved{{300, 0}}}
        << true << QPointF(1500, 300) << true;
    QTest::newRow("released: where the release was")
        << wlroots << pressed + PointerSteps{InSurface{{80, 60}}, Release{}, InSurface{{90, 90}}}
        << true << QPointF(180, 160) << false;
    // Events taken ahead of the toolkit's: the drag's release and the next press among them.
    QTest::newRow("the next press doesn't change the drag before it")
        << wlroots << PointerSteps{SurfaceAt{{100, 100}}, InSurface{{50, 50}}, Press{7},
                                   Moved{{10, 0}},        Release{},           Press{8},
                                   Moved{{90, 0}},        BeginDrag{7, {}}}
        << true << QPointF(160, 150) << true;
    QTest::newRow("a click in the menu: nothing held")
        << wlroots
        << pressed + PointerSteps{Release{}, InSurface{{5, 5}}, Press{9}, Moved{{3, 3}}, Release{}}
        << true << QPointF(150, 150) << false;
    QTest::newRow("a press the pointer didn't see: no drag")
        << wlroots << PointerSteps{SurfaceAt{{100, 100}}, InSurface{{50, 50}}, BeginDrag{7, {}}}
        << false << QPointF() << false;
    // A pointer made while it was on the surface, before it moved: the toolkit's place counts.
    QTest::newRow("a pointer that didn't know where it was")
        << wlroots << PointerSteps{Press{7}, Moved{{10, 5}}, BeginDrag{7, {300, 200}}} << true
        << QPointF(310, 205) << true;
    // The seat's pointer, or the connection, went with the button down: no release comes.
    QTest::newRow("pointer lost in a drag: it ends where it went")
        << wlroots << pressed + PointerSteps{InSurface{{80, 60}}, Lost{}} << true
        << QPointF(180, 160) << false;
    QTest::newRow("pointer lost: the next press counts from where it comes")
        << wlroots
        << pressed
               + PointerSteps{Lost{}, SurfaceAt{{500, 100}}, InSurface{{20, 20}}, Press{12},
                              BeginDrag{12, {}}}
        << true << QPointF(520, 120) << true;
}

void SurfaceStatesTest::drags()
{
    QFETCH(EmptyFrame, compositor);
    QFETCH(PointerSteps, steps);
    QFETCH(bool, dragging);
    QFETCH(QPointF, pointer);
    QFETCH(bool, holding);

    PointerTrack track(compositor, [] { return desk; });
    for (const PointerStep &step : steps) {
        if (const auto *at = std::get_if<SurfaceAt>(&step))
            track.surface_at(at->place);
        else if (const auto *in = std::get_if<InSurface>(&step))
            track.in_surface(in->position);
        else if (std::holds_alternative<Frame>(step))
            track.frame();
        else if (const auto *press = std::get_if<Press>(&step))
            track.left_button(press->time, true);
        else if (std::holds_alternative<Release>(step))
            track.left_button(0, false);
        else if (const auto *moved = std::get_if<Moved>(&step))
            track.relative_motion(moved->step);
        else if (std::holds_alternative<Lost>(step))
            track.lost();
        else if (const auto *begin = std::get_if<BeginDrag>(&step))
            track.begin_drag(begin->time, begin->fallback);
    }
    const std::optional<QPointF> found = track.drag_pointer();
    QCOMPARE(found.has_value(), dragging);
    if (found)
        QCOMPARE(*found, pointer);
    QCOMPARE(track.holding(), holding);
}

QTEST_GUILESS_MAIN(SurfaceStatesTest)
#include "tst_surface_states.moc"
