#include "clock_accessible.h"

#include "orlune.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QRegularExpression>

#include <optional>

namespace {

class ClockAccessible : public QAccessibleWidget
{
public:
    explicit ClockAccessible(Orlune *clock) : QAccessibleWidget(clock, QAccessible::Graphic) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Description)
            return shown_time_text(shown.value_or(clock()->now()));
        return QAccessibleWidget::text(kind);
    }

    // The clock has no child to hold the keyboard: while its window is active, keys go to the
    // clock itself.
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.focusable = true;
        state.focused = widget()->isActiveWindow();
        return state;
    }

    // Whether `time` shows another minute than the one told before; remembers it.
    bool takes_minute(const QTime &time)
    {
        const bool changed
            = shown && (shown->hour() != time.hour() || shown->minute() != time.minute());
        shown = time;
        return changed;
    }

private:
    Orlune *clock() const { return static_cast<Orlune *>(widget()); }

    // The time of the last tick; before the first one, the clock reads its time when asked.
    std::optional<QTime> shown;
};

QAccessibleInterface *clock_accessible_factory(const QString &class_name, QObject *object)
{
    if (class_name == QLatin1String("Orlune") && object && object->isWidgetType())
        return new ClockAccessible(static_cast<Orlune *>(object));
    return nullptr;
}

} // namespace

void make_clock_accessible()
{
    static bool installed = false;
    if (!installed) {
        QAccessible::installFactory(clock_accessible_factory);
        installed = true;
    }
}

void tell_shown_time(QWidget *clock, const QTime &shown)
{
    if (!QAccessible::isActive())
        return;
    auto *accessible
        = dynamic_cast<ClockAccessible *>(QAccessible::queryAccessibleInterface(clock));
    if (accessible && accessible->takes_minute(shown)) {
        QAccessibleEvent event(clock, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void tell_focus_back(QWidget *clock)
{
    if (!QAccessible::isActive() || !clock->isActiveWindow())
        return;
    QAccessibleEvent event(clock, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

QString shown_time_text(const QTime &time, const QLocale &locale)
{
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // The seconds with the separator before them ("HH:mm:ss" becomes "HH:mm").
    static const QRegularExpression seconds(QStringLiteral("[^hHmaApPt']?s{1,2}"));
    format.remove(seconds);
    return locale.toString(QTime(time.hour(), time.minute()), format.trimmed());
}
