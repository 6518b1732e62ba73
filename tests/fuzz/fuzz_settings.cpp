// Feeds arbitrary bytes through the settings file's life in the program: read, changed the way
// the clock changes it, written, read again. Whatever a hand-edited file holds, the program must
// not crash, and what it writes must read back as exactly what it meant to write.

#include "app/settings_file.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_settings: %s\n", what);
    std::abort();
}

// The warnings that update_settings prints for broken files would drown the fuzzer's output.
void quiet_messages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        std::abort();
    }
}

std::uint64_t fnv1a(std::string_view bytes)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const char byte : bytes)
        hash = (hash ^ std::uint8_t(byte)) * 1099511628211ull;
    return hash;
}

// The values the clock puts into its file: a face file name, a size code or null, the window's
// corner, the autostart switch. They are picked from the input so that each input always gets
// the same change.
struct Change
{
    std::string cifer;
    bool size_null = false;
    std::string size;
    int x = 0;
    int y = 0;

    explicit Change(std::string_view bytes)
    {
        std::uint64_t hash = fnv1a(bytes);
        const auto take = [&hash](unsigned bits) {
            const std::uint64_t value = hash & ((1u << bits) - 1);
            hash >>= bits;
            return unsigned(value);
        };
        static const char *const names[]
            = {"Золотые_часы.png", "КвадратныеM100.png", "ДвухслойныеD2.png", ""};
        if (take(1) != 0) {
            cifer = names[take(2)];
        } else {
            // A name that came from the file goes through QString before it is written back;
            // invalid UTF-8 comes out replaced, so the text is always valid.
            cifer = QString::fromUtf8(bytes.data(), int(qMin<size_t>(bytes.size(), 40)))
                        .toStdString();
        }
        static const char *const sizes[] = {"m", "s", "b", "x"};
        size_null = take(1) != 0;
        size = sizes[take(2)];
        static const int corners[] = {0, -1, 10, 856, INT_MIN, INT_MAX, -32768, 16777215};
        x = corners[take(3)];
        y = take(1) != 0 ? corners[take(3)] : int(std::int32_t(std::uint32_t(hash)));
    }

    void apply(SettingsDocument &document) const
    {
        document["cifer"] = cifer;
        if (size_null)
            document["size"] = nullptr;
        else
            document["size"] = size;
        document["x"] = x;
        document["y"] = y;
        document["auto"] = "on";
    }
};

std::string_view view(const QByteArray &bytes)
{
    return {bytes.constData(), size_t(bytes.size())};
}

// Formats the document and checks that the text is what the program promises: pure ASCII, and
// read back it is the same document, which formats to the same text.
std::string checked_text(const SettingsDocument &document)
{
    const std::string text = format_settings(document);
    for (const char c : text) {
        if (std::uint8_t(c) > 0x7F)
            fail("the formatted text is not pure ASCII");
    }
    const SettingsRead again = parse_settings(text);
    if (again.status != SettingsStatus::Read)
        fail("the formatted text does not parse");
    // Numbers need no allowance here: the parser refuses what overflows a double, so no
    // infinity ever turns into null, and doubles are written in their shortest form that reads
    // back to the same value (-0.0 stays -0.0, and 1e-400 was read as 0.0 already).
    if (again.document != document)
        fail("the formatted text parses to a different document");
    if (format_settings(again.document) != text)
        fail("formatting the re-read document gives a different text");
    return text;
}

const QTemporaryDir &scratch_dir()
{
    // Made once for the whole run and removed at its end.
    static const QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/orlune-fuzz-XXXXXX"));
    if (!dir.isValid())
        fail("can't make a temporary folder");
    return dir;
}

// The same input as a file on disk, changed by update_settings: a readable file becomes the
// changed document, a broken one is set aside whole and replaced by the rebuilt document.
void check_file_path(std::string_view bytes, const SettingsRead &read, const Change &change)
{
    const QString path = scratch_dir().filePath(QStringLiteral("clkn.json"));
    const QString aside = path + QStringLiteral(".broken");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
            fail("can't write the input file");
    }

    SettingsDocument rebuilt = SettingsDocument::object();
    rebuilt["cifer"] = "Золотые_часы.png";
    rebuilt["x"] = 856;
    rebuilt["y"] = 10;
    rebuilt["size"] = "b";
    rebuilt["auto"] = "off";

    SettingsDocument expected = read.status == SettingsStatus::Read ? read.document : rebuilt;
    change.apply(expected);

    if (!update_settings(path, rebuilt, [&change](SettingsDocument &document) {
             change.apply(document);
         }).written)
        fail("update_settings failed on a plain file");

    QFile written(path);
    if (!written.open(QIODevice::ReadOnly))
        fail("the updated file can't be opened");
    if (view(written.readAll()) != checked_text(expected))
        fail("the updated file is not the formatted changed document");
    written.close();

    const SettingsRead reread = read_settings(path);
    if (reread.status != SettingsStatus::Read || reread.document != expected)
        fail("read_settings does not give back the updated document");

    if (read.status == SettingsStatus::Read) {
        if (QFile::exists(aside))
            fail("a readable file was set aside");
    } else {
        QFile kept(aside);
        if (!kept.open(QIODevice::ReadOnly) || view(kept.readAll()) != bytes)
            fail("the broken file was not kept whole");
        kept.close();
        if (!QFile::remove(aside))
            fail("can't remove the set-aside file");
    }

    // And write_settings alone, over the file that is there now.
    if (!write_settings(path, rebuilt))
        fail("write_settings failed");
    const SettingsRead back = read_settings(path);
    if (back.status != SettingsStatus::Read || back.document != rebuilt)
        fail("read_settings does not give back what write_settings wrote");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(quiet_messages);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const Change change(bytes);

    const SettingsRead read = parse_settings(bytes);
    if (read.status == SettingsStatus::Read) {
        if (!read.document.is_object())
            fail("parse_settings gave a document that is not an object");
        SettingsDocument document = read.document;
        // Unchanged, the document must survive writing too, not only after the clock's change.
        checked_text(document);
        change.apply(document);
        checked_text(document);
    } else if (read.status != SettingsStatus::Broken || read.problem.isEmpty()) {
        fail("a refused input is not reported as broken with a reason");
    }

    // The file path costs system calls and a sync, ten times the rest on a disk: one input in
    // sixteen takes it. A hash picks them, as the first byte would leave out nearly every
    // object ('{' is odd).
    if (fnv1a(bytes) >> 60 == 0)
        check_file_path(bytes, read, change);
    return 0;
}
