#pragma once

#include "app/environment.h"
#include "app/settings_file.h"
#include "desktop/platform_setup.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// An environment made of a few "NAME=value" entries, for start-up and locale tests.
inline EnvironmentLookup environment_of(const QStringList &entries)
{
    QMap<QString, QString> variables;
    for (const QString &entry : entries)
        variables.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    return [variables](const char *name) -> std::optional<QString> {
        const auto found = variables.find(QString::fromLatin1(name));
        if (found == variables.end())
            return std::nullopt;
        return *found;
    };
}

inline QByteArray file_bytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

inline bool put_file(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(bytes) == bytes.size();
}

inline SettingsDocument settings_at(const QString &path)
{
    return read_settings(path).document;
}

// The escaped form of the gold face's large name, as the settings file holds it.
inline constexpr const char *gold_escaped
    = "\\u0417\\u043e\\u043b\\u043e\\u0442\\u044b\\u0435_\\u0447\\u0430\\u0441\\u044b.png";

// The lines written through Qt's messages, by the program and by the toolkit, while `action`
// runs.
template<typename Action>
QStringList lines_said(Action action)
{
    static QStringList said;
    said.clear();
    const QtMessageHandler before = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &line) { said << line; });
    action();
    qInstallMessageHandler(before);
    return said;
}

// The main of a test that shows the clock's windows: the toolkit starts on the platform the
// program itself settles on (no GL integration on X11, no EGL buffer integration on Wayland),
// so that the windows under test are made as the users' are. Otherwise as QTEST_MAIN.
#define ORLUNE_WINDOW_TEST_MAIN(TestObject)                                                        \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        settle_platform();                                                                         \
        QApplication application(argc, argv);                                                      \
        application.setAttribute(Qt::AA_Use96Dpi, true);                                           \
        TestObject test;                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
