#pragma once

#include <QLocale>
#include <QString>
#include <QTime>

class QWidget;

// What a screen reader hears of the clock: an image named "Orlune" whose description is the time
// the hands show, as the locale writes a time of day in short, without seconds.
//
// An image, because that is what the clock is and what Orca says of it ("Orlune, image, 10:41").
// Qt's clock role reaches AT-SPI as "unknown", and a filler likewise, both of which Orca leaves
// unsaid; a button, as Plasma's clock is, would promise an action that pressing the dial doesn't
// have. The time is the description, which Orca reads after the name and role, and speaks anew
// when it changes while the clock has the focus.

// Registers the clock's accessible interface with Qt; once is enough, more calls do nothing.
void make_clock_accessible();

// The clock shows `shown` now: when an assistive technology listens and the shown minute has
// changed since the last call, the clock's description changes and says so. Costs a check of a
// flag while nobody listens.
void tell_shown_time(QWidget *clock, const QTime &shown);

// The keyboard is back with the clock after its menu has closed: Qt tells no one, as the menu
// never took the focus from the clock, and a screen reader would stay on the closed menu's entry.
void tell_focus_back(QWidget *clock);

// `time` to the minute in the locale's short time format. The C locale's short format has
// seconds, which a text that changes once a minute must not carry.
QString shown_time_text(const QTime &time, const QLocale &locale = QLocale());
