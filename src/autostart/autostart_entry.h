#pragma once

#include "app/environment.h"

#include <QByteArray>
#include <QString>

// The desktop entry in the user's autostart folder that starts the clock at login.
QString autostart_entry_path(const EnvironmentLookup &environment = process_environment);

QByteArray autostart_entry_content();
