#pragma once

#include <QByteArray>
#include <QString>

// Replaces a file's content atomically: a temporary file in the same folder, written, synced and
// renamed over the old one, so that a crash or a full disk leaves the previous content whole.
// An existing file keeps its permissions, a new one gets 0666 less the umask, and a symbolic
// link stays a link with its target updated. On failure returns false and says why in `error`.
bool replace_file(const QString &path, const QByteArray &content, QString *error);
