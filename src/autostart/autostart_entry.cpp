#include "autostart_entry.h"

#include "window/orlune.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

QString autostart_entry_path(const EnvironmentLookup &environment)
{
    // Under snap, HOME is the snap's own home folder, and that is where its session looks.
    return QDir(home_folder(environment))
        .filePath(QStringLiteral(".config/autostart/orlune-orlune.desktop"));
}

QByteArray autostart_entry_content()
{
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
    const QByteArray content = autostart_entry_content();
    QSaveFile entry(path);
    if (!QDir().mkpath(QFileInfo(path).path()) || !entry.open(QIODevice::WriteOnly)
        || entry.write(content) != content.size() || !entry.commit()) {
        // "auto" stays as it is: the menu must not claim start at login that won't happen.
        qWarning("Orlune: can't write the autostart entry %s: %s", qPrintable(path),
                 qPrintable(entry.errorString()));
        return;
    }
    update_settings_file([](SettingsDocument &document) { document["auto"] = "on"; });
}

void Orlune::disable_autostart()
{
    const QString path = autostart_entry_path();
    if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink())
        return;
    if (!QFile::remove(path)) {
        qWarning("Orlune: can't delete the autostart entry %s", qPrintable(path));
        return;
    }
    update_settings_file([](SettingsDocument &document) { document["auto"] = "off"; });
}
