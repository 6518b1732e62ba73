#include "single_instance.h"

#include <QDir>

InstanceLock take_instance_lock(const QString &config_dir)
{
    InstanceLock result;
    // A folder that can't be made has its own line at start-up, which says this too.
    if (!QDir().mkpath(config_dir))
        return result;
    auto lock
        = std::make_unique<QLockFile>(QDir(config_dir).filePath(QLatin1String(instance_lock_name)));
    // The clock holds its lock for months: only a lock whose process is gone (or is another
    // program by now) counts as stale, never an old one.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        result.lock = std::move(lock);
        return result;
    }
    if (lock->error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host, program;
        lock->getLockInfo(&pid, &host, &program);
        qInfo("Orlune: a clock is already running with the settings in %s (process %lld); "
              "leaving it as it is",
              qPrintable(config_dir), pid);
        result.another_clock = true;
        return result;
    }
    qWarning("Orlune: can't lock the settings folder %s; not checking for another clock",
             qPrintable(config_dir));
    return result;
}
