/*
 * Reads environment variables through a lookup function the caller passes in, so the same rules
 * work on the process's own environment or on a substitute. home_folder takes its first choice
 * through non_empty.
 */
#include "environment.h"

#include <pwd.h>
#include <unistd.h>

std::optional<QString> process_environment(const char *name)
{
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qEnvironmentVariable(name);
}

std::optional<QString> non_empty(const EnvironmentLookup &environment, const char *name)
{
    std::optional<QString> value = environment(name);
    if (value && value->isEmpty())
        return std::nullopt;
    return value;
}

QString home_folder(const EnvironmentLookup &environment)
{
    // An empty HOME would put the files relative to whatever folder the program started in.
    if (const std::optional<QString> home = non_empty(environment, "HOME"))
        return *home;
    // getpwuid gives null when the user id has no account entry; the root folder then still makes
    // the result an absolute path.
    if (const passwd *account = getpwuid(getuid()); account != nullptr && account->pw_dir)
        return QString::fromLocal8Bit(account->pw_dir);
    return QStringLiteral("/");
}
