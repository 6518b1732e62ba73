#include "autostart_entry.h"

#include "app/file_replace.h"
#include "window/orlune.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

QString autostart_entry_path(const EnvironmentLookup &environment)
{
    // Under snap, HOME is the snap's own home folder, and that is where its session looks.
    return QDir(home_folder(environment))
        .filePath(QStringLiteral(".config/autostart/orlune-orlune.desktop"));
}

QByteArray autostart_entry_content()
{
    // Exec has no folder, so the session finds the program through PATH.
    return QByteArrayLiteral("[Desktop Entry]\n"
                             "Type=Application\n"
                             "Exec=orlune\n"
                             "StartupWMClass=orlune\n"
                             "Hidden=false\n"
                             "NoDisplay=false\n"
                             "Name=Orlune\n"
                             "Comment[ru]=Автозапуск часов\n"
                             "Comment=Autostart orlune\n");
}

void Orlune::enable_autostart()
{
    const QString path = autostart_entry_path();
    QString error = QStringLiteral("can't create the folder");
    if (!QDir().mkpath(QFileInfo(path).path())
        || !replace_file(path, autostart_entry_content(), &error)) {
        // "auto" stays as it is: the menu must not offer to switch off what isn't on.
        qWarning("Orlune: can't write the autostart entry %s: %s", qPrintable(path),
                 qPrintable(error));
        return;
    }
    if (!update_settings_file([](SettingsDocument &document) { document["auto"] = "on"; })) {
        // The menu goes by "auto": an entry the file doesn't know of would start the clock at
        // every login with the menu offering to switch it on.
        QFile::remove(path);
        return;
    }
    // The entry runs the installed command by its name; a clock run from its build tree has none.
    if (QStandardPaths::findExecutable(QStringLiteral("orlune")).isEmpty())
        qWarning("Orlune: the autostart entry runs \"orlune\", which is not on the command search "
                 "path (PATH): it starts the clock at login once the program is installed");
}

void Orlune::disable_autostart()
{
    const QString path = autostart_entry_path();
    // A link whose target is gone fails exists() but is still an entry to delete.
    if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink())
        return;
    // For a link this deletes the link itself and leaves its target alone.
    if (!QFile::remove(path)) {
        qWarning("Orlune: can't delete the autostart entry %s", qPrintable(path));
        return;
    }
    update_settings_file([](SettingsDocument &document) { document["auto"] = "off"; });
}
