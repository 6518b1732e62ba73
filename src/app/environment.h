#pragma once

#include <QString>

#include <functional>
#include <optional>

// Looks up an environment variable; no value when it is not set.
using EnvironmentLookup = std::function<std::optional<QString>(const char *name)>;

std::optional<QString> process_environment(const char *name);

// A variable that is set and not empty.
std::optional<QString> non_empty(const EnvironmentLookup &environment, const char *name);

// The user's home folder: HOME when it is set, otherwise the account's home folder.
QString home_folder(const EnvironmentLookup &environment);
