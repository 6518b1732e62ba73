#include "startup.h"

#include "app/single_instance.h"
#include "app/termination_signals.h"
#include "desktop/clock_desktop.h"
#include "desktop/display_end.h"
#include "desktop/high_dpi.h"
#include "desktop/platform_setup.h"
#include "desktop/screen_placement.h"
#include "langinfo/langinfo.h"
#include "window/context_menu.h"
#include "window/face_catalogue.h"
#include "window/orlune.h"

#include <QApplication>
#include <QDir>
#include <QThreadPool>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

constexpr const char *settings_file_name = "clkn.json";

// Positions beyond this can't be given to a window.
constexpr qint64 coordinate_limit = QWIDGETSIZE_MAX;

void give_pictures_their_own_mappings()
{
#if defined(__GLIBC__)
    // glibc puts a block of 128 KiB or more in a mapping of its own and gives it back when it is
    // freed, but after the first such free it raises that limit to the freed block's size: from
    // then on faces, their conversions and the window's buffer came from the heap, where what
    // loading a face left behind stayed (340 KiB at 200 %). A fixed limit keeps them apart.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

void convert_pictures_on_one_thread()
{
    // Qt 5 converts a picture of 128 KiB or more in pieces of 64 KiB on its global thread pool,
    // which starts up to a thread a core: each keeps a malloc arena and a stack after it ends.
    // The clock converts a face now and then, in well under a millisecond; one helper does.
    // (Qt 6 converts on a pool of its own.)
    QThreadPool::globalInstance()->setMaxThreadCount(1);
}

QString resource_folder()
{
    // Installed as <prefix>/bin/orlune with the pictures in <prefix>/share/orlune; the build
    // tree has the same layout.
    return QDir::cleanPath(QCoreApplication::applicationDirPath()
                           + QStringLiteral("/../share/orlune"));
}

void warn_member(const QString &file_path, const char *member, const SettingsDocument &value)
{
    qWarning("Orlune: \"%s\" in %s is %s, not what the clock can use; using its default", member,
             qPrintable(file_path), value.type_name());
}

std::optional<int> coordinate(const SettingsDocument &value)
{
    if (value.is_number_unsigned() && value.get<quint64>() <= quint64(coordinate_limit))
        return int(value.get<quint64>());
    if (value.is_number_integer() && !value.is_number_unsigned()
        && value.get<qint64>() >= -coordinate_limit && value.get<qint64>() <= coordinate_limit)
        return int(value.get<qint64>());
    return std::nullopt;
}

// A member of the wrong type gives its default; a missing or null "cifer", "x" or "y" too. A
// missing or null "size" leaves the size code without a value.
void take_settings(ProgramState &state, const SettingsDocument &document,
                   const SettingsDocument &defaults)
{
    const auto present = [&](const char *member) {
        return document.contains(member) && !document[member].is_null();
    };

    if (present("cifer") && document["cifer"].is_string()) {
        state.CLKN = QString::fromStdString(document["cifer"].get<std::string>());
    } else {
        if (present("cifer"))
            warn_member(state.file_path, "cifer", document["cifer"]);
        state.CLKN = QString::fromStdString(defaults["cifer"].get<std::string>());
    }

    for (const auto &[member, field] : {std::pair{"x", &state.x}, std::pair{"y", &state.y}}) {
        *field = present(member) ? coordinate(document[member]) : std::nullopt;
        if (!*field) {
            if (present(member))
                warn_member(state.file_path, member, document[member]);
            *field = defaults[member].get<int>();
        }
    }

    if (!present("size")) {
        state.size = std::nullopt;
    } else if (document["size"].is_string()) {
        state.size = QString::fromStdString(document["size"].get<std::string>());
    } else {
        warn_member(state.file_path, "size", document["size"]);
        state.size = QString::fromStdString(defaults["size"].get<std::string>());
    }

    if (const SizeTier *tier = state.size ? find_size_tier(*state.size) : nullptr)
        state.set_hand_dimensions(*tier);
}

} // namespace

SettingsDocument default_settings(const QRect &primary_monitor)
{
    const QPoint position = default_position(primary_monitor);
    SettingsDocument defaults = SettingsDocument::object();
    defaults["cifer"] = face_file(gold_design, 'b').toStdString();
    defaults["x"] = position.x();
    defaults["y"] = position.y();
    defaults["size"] = "b";
    defaults["auto"] = "off";
    return defaults;
}

QString settings_folder(const EnvironmentLookup &environment)
{
    if (const std::optional<QString> snap_data = non_empty(environment, "SNAP_USER_DATA"))
        return *snap_data;
    return QDir(home_folder(environment)).filePath(QStringLiteral(".config/Orlune"));
}

ProgramState settle_program_state(const StartupInputs &inputs)
{
    ProgramState state;
    state.config_dir = settings_folder(inputs.environment);
    const bool folder_made = QDir().mkpath(state.config_dir);
    if (!folder_made) {
        qWarning("Orlune: can't create the settings folder %s; the clock starts with its "
                 "defaults, saves nothing and doesn't check for another clock",
                 qPrintable(state.config_dir));
    }
    state.lang = inputs.lang;
    const SettingsDocument defaults = default_settings(inputs.primary_monitor);
    state.base_path = inputs.base_path;
    state.file_path = QDir(state.config_dir).filePath(QLatin1String(settings_file_name));

    SettingsRead settings = read_settings(state.file_path);
    if (settings.status == SettingsStatus::Broken) {
        // A file that can't be moved aside is left alone: the clock runs on the defaults.
        if (set_aside_reporting(state.file_path, settings.problem, "starting with the defaults"))
            settings.status = SettingsStatus::Missing;
    } else if (settings.status == SettingsStatus::Unreadable) {
        qWarning("Orlune: can't read the settings file %s (%s); starting with the defaults",
                 qPrintable(state.file_path), qPrintable(settings.problem));
    }

    if (settings.status == SettingsStatus::Read) {
        take_settings(state, settings.document, defaults);
        SettingsDocument &document = settings.document;
        if (!document.contains("auto") || document["auto"].is_null()) {
            document["auto"] = "off";
            write_settings(state.file_path, document);
        }
    } else {
        if (settings.status == SettingsStatus::Missing && folder_made)
            write_settings(state.file_path, defaults);
        take_settings(state, defaults, defaults);
    }
    return state;
}

int run_orlune(int argc, char **argv)
{
    TerminationSignals termination;
    give_pictures_their_own_mappings();
    // Read before the toolkit sets the process's locale.
    const std::optional<QString> language = system_language();
    const InterfaceTexts &lang = getlang(language);
    // First of all: a second start leaves at once, without looking at any display.
    const InstanceLock instance = take_instance_lock(settings_folder(process_environment));
    if (instance.another_clock)
        return 0;

    const SettledPlatform platform = settle_platform();
    if (!platform.has_display)
        return 1;
    enable_high_dpi_scaling(platform.x_resources);
    // The next start needn't find out that this clock is gone.
    end_when_display_goes([&instance] {
        if (instance.lock)
            instance.lock->unlock();
    });

    QApplication application(argc, argv);
    termination.end_event_loop_on_arrival();
    // Closing the About window must not end the clock.
    QApplication::setQuitOnLastWindowClosed(false);
    keep_no_pixmap_cache();
    convert_pictures_on_one_thread();
    qInfo("Orlune: %s", qPrintable(platform_description()));

    StartupInputs inputs;
    inputs.primary_monitor = primary_monitor_geometry();
    inputs.lang = &lang;
    inputs.base_path = resource_folder();
    ProgramState state = settle_program_state(inputs);

    Orlune clock(state, state.x, state.y, state.size);
    clock.show();
    return application.exec();
}
