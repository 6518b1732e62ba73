#pragma once

#include <QObject>

#include <functional>

// KWin's Show Desktop raises the desktop window over every other window, the clock's too, though
// the clock belongs with the desktop (a layer surface that calls itself part of the desktop is
// stacked with the desktop window, and goes under it at the next click on the wallpaper). So the
// clock follows Show Desktop on KWin's D-Bus interface and rises above the desktop window while
// it lasts. Elsewhere nothing answers and nothing happens.
class ShowDesktopWatch : public QObject
{
    Q_OBJECT

public:
    // Calls `changed` with true when Show Desktop goes on and false when it goes off, while
    // `owner` lives.
    ShowDesktopWatch(QObject *owner, std::function<void(bool showing)> changed);

private slots:
    void showing_changed(bool showing);

private:
    std::function<void(bool)> changed;
};
