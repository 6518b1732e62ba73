#pragma once

#include "app/environment.h"
#include "app/program_state.h"
#include "app/settings_file.h"

#include <QRect>

// What start-up takes from the outside world before it reads the settings.
struct StartupInputs
{
    QRect primary_monitor; // logical pixels
    EnvironmentLookup environment = process_environment;
    const InterfaceTexts *lang = &en_text;
    QString base_path;
};

// The settings of a fresh account, in the order they are written.
SettingsDocument default_settings(const QRect &primary_monitor);

// The folder of the settings file: SNAP_USER_DATA under snap, else ~/.config/Orlune.
QString settings_folder(const EnvironmentLookup &environment);

// Settles the program state: creates the settings folder, reads the settings file or creates it
// with the defaults, and takes the face, size, position and hand dimensions from it.
ProgramState settle_program_state(const StartupInputs &inputs);

// The whole program: start-up, the clock window and the event loop. Returns the exit status.
int run_orlune(int argc, char **argv);
