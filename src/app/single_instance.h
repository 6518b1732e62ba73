#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

// One clock per settings folder: two clocks on one settings file would sit on top of each
// other and overwrite each other's choices.
struct InstanceLock
{
    // Held for as long as the clock runs; none when the folder could not be locked at all.
    std::unique_ptr<QLockFile> lock;
    // Another clock that still runs holds the folder.
    bool another_clock = false;
};

// The lock file's name in the settings folder.
inline constexpr const char *instance_lock_name = "orlune.lock";

// Locks `config_dir`, creating it when missing. A lock left by a clock that crashed or was
// killed is taken over; one held by a running clock is not.
InstanceLock take_instance_lock(const QString &config_dir);
