/*
 * Settles the scale the toolkit starts with. On Qt 5 under X11, the resource text is searched for
 * a font resolution, and where neither it nor the environment gives one, a default goes into the
 * process environment, which Qt reads when the application object is made. On Qt 5 and 6 alike,
 * fractional scale factors are then kept unrounded.
 */
#include "high_dpi.h"

#include <QGuiApplication>
#include <QList>

std::optional<double> xft_dpi(const QByteArray &x_resources)
{
    const QList<QByteArray> lines = x_resources.split('\n');
    for (const QByteArray &line : lines) {
        const int colon = line.indexOf(':');
        // "Xft.dpi: 144" gives the name before the first colon and 144 after it.
        if (colon < 0 || line.left(colon).trimmed() != "Xft.dpi")
            continue;
        bool number = false;
        const double dpi = line.mid(colon + 1).trimmed().toDouble(&number);
        // A value that isn't a positive number doesn't end the search; a later valid line still
        // counts.
        if (number && dpi > 0)
            return dpi;
    }
    return std::nullopt;
}

std::vector<std::pair<const char *, QByteArray>>
high_dpi_overrides(const EnvironmentLookup &environment,
                   const std::optional<QByteArray> &x_resources)
{
    std::vector<std::pair<const char *, QByteArray>> overrides;
    // No database means no X server was reached, so nothing is set; an empty one still gets 96.
    if (x_resources && !xft_dpi(*x_resources) && !non_empty(environment, "QT_FONT_DPI"))
        overrides.emplace_back("QT_FONT_DPI", "96");
    return overrides;
}

#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
namespace {

// Whether the toolkit will run on the X server at DISPLAY.
bool runs_on_x11(const EnvironmentLookup &environment)
{
    const QString platform = environment("QT_QPA_PLATFORM").value_or(QString());
    return non_empty(environment, "DISPLAY")
           && (platform.isEmpty() || platform.startsWith(QLatin1String("xcb")));
}

} // namespace
#endif

void enable_high_dpi_scaling([[maybe_unused]] const std::optional<QByteArray> &x_resources)
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 does all of this by itself.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    if (runs_on_x11(process_environment)) {
        for (const auto &[name, value] : high_dpi_overrides(process_environment, x_resources))
            qputenv(name, value);
    }
#endif
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}
