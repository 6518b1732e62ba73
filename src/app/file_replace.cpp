#include "file_replace.h"

#include <QSaveFile>

bool replace_file(const QString &path, const QByteArray &content, QString *error)
{
    QSaveFile file(path);
    // Unbuffered, so that a short write shows here: a buffered one fails only inside commit(),
    // which then still renames the truncated file over the old one.
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)
        && file.write(content) == content.size() && file.commit())
        return true;
    *error = file.errorString();
    return false;
}
