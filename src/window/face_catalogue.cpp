/*
 * Searches the constant face table from its start, by file name or by design and size, and
 * combines both searches to turn a base name into the picture for a size.
 */
#include "face_catalogue.h"

const FaceEntry *find_face(const QString &file_name)
{
    for (const FaceEntry &face : clocker) {
        if (file_name == QString::fromUtf8(face.file_name))
            return &face;
    }
    return nullptr;
}

QString face_file(char design, char size_code)
{
    for (const FaceEntry &face : clocker) {
        if (face.design == design && face.size_code == size_code)
            return QString::fromUtf8(face.file_name);
    }
    return {};
}

char size_letter(const std::optional<QString> &sizek)
{
    // An empty optional equals no string, so the value is read only when there is one.
    if (sizek == QStringLiteral("m") || sizek == QStringLiteral("s")
        || sizek == QStringLiteral("b"))
        return sizek->at(0).toLatin1();
    return 0;
}

QString resolve_face(const QString &clk, const std::optional<QString> &sizek)
{
    const FaceEntry *face = find_face(clk);
    const char size_code = size_letter(sizek);
    // "Квадратные.png" with "m" goes on to become "КвадратныеD2.png"; "КвадратныеD2.png" with "b"
    // stays as it is.
    if (face == nullptr || face->size_code != 'b' || size_code == 0)
        return clk;
    return face_file(face->design, size_code);
}
