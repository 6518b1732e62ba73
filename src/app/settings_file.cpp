/*
 * Reads, checks and writes the JSON settings file, turning each failure into a status or a phrase
 * instead of an exception. Bytes from disk go through a depth-limited parse into a document, and a
 * document goes back as text through an atomic replace. An update joins both halves: it reads the
 * file afresh, falls back to a rebuilt document where the old one is gone or has been moved aside,
 * applies the change and writes. Nothing is kept between calls, so the file itself is the only
 * shared state.
 */
#include "settings_file.h"

#include "file_replace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Thrown out of the parser's callback to stop at once. Being no nlohmann exception, it gets a
// catch and a message of its own.
struct TooDeep
{
};

constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

QString describe(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

SettingsRead parse_settings(std::string_view bytes)
{
    // substr() stops at the end of the input, so a file shorter than three bytes just compares
    // unequal.
    if (bytes.substr(0, utf8_bom.size()) == utf8_bom)
        bytes.remove_prefix(utf8_bom.size());

    SettingsRead result;
    // Set before parsing, so that each failing path only has to fill in `problem`; success alone
    // changes it to Read.
    result.status = SettingsStatus::Broken;
    const auto limit_depth
        = [](int depth, SettingsDocument::parse_event_t, SettingsDocument &) -> bool {
        // Depth counts from 0 at the top level: 512 containers can nest, at depths 0 to 511, but a
        // value inside the innermost is at depth 512 and throws.
        if (depth >= max_settings_depth)
            throw TooDeep{};
        // False would make the parser silently drop the element.
        return true;
    };
    try {
        SettingsDocument parsed = SettingsDocument::parse(bytes.begin(), bytes.end(), limit_depth);
        if (!parsed.is_object()) {
            result.problem = QStringLiteral("the top level is not a JSON object");
            return result;
        }
        result.document = std::move(parsed);
        result.status = SettingsStatus::Read;
    } catch (const TooDeep &) {
        result.problem = QStringLiteral("nesting deeper than %1 levels").arg(max_settings_depth);
    } catch (const nlohmann::json::exception &error) {
        result.problem = describe(error);
    }
    return result;
}

std::string format_settings(const SettingsDocument &document)
{
    // `replace` only matters for text that didn't come through the parser, which rejects
    // invalid UTF-8: the writer must never throw.
    return document.dump(2, ' ', true, nlohmann::json::error_handler_t::replace);
}

SettingsRead read_settings(const QString &file_path)
{
    QFile file(file_path);
    // A symbolic link whose target is gone also counts as missing, since exists() follows links.
    if (!file.exists()) {
        SettingsRead missing;
        missing.problem = QStringLiteral("no such file");
        return missing;
    }
    // A folder at the path counts as unreadable whatever open() makes of it.
    if (!file.open(QIODevice::ReadOnly) || QFileInfo(file_path).isDir()) {
        SettingsRead unreadable;
        unreadable.status = SettingsStatus::Unreadable;
        unreadable.problem = file.errorString();
        return unreadable;
    }
    const QByteArray bytes = file.readAll();
    // An empty file comes out as Broken, not Missing: empty text is not valid JSON.
    return parse_settings(std::string_view(bytes.constData(), size_t(bytes.size())));
}

namespace {

// The file written, or why not.
QString written_or_why_not(const QString &file_path, const SettingsDocument &document)
{
    const std::string text = format_settings(document);
    QString error;
    if (replace_file(file_path, QByteArray::fromStdString(text), &error))
        return {};
    return QStringLiteral("could not write the settings file %1: %2").arg(file_path, error);
}

} // namespace

bool write_settings(const QString &file_path, const SettingsDocument &document)
{
    const QString problem = written_or_why_not(file_path, document);
    if (problem.isEmpty())
        return true;
    qWarning("Orlune: %s", qPrintable(problem));
    return false;
}

QString settings_folder_problem(const QString &file_path)
{
    const QString folder = QFileInfo(file_path).path();
    if (QDir().mkpath(folder))
        return {};
    return QStringLiteral("can't create the settings folder %1").arg(folder);
}

QString set_aside_broken_settings(const QString &file_path)
{
    QString target = file_path + QStringLiteral(".broken");
    // exists() follows links, so a dangling link needs the second check to count as a taken name.
    // With ".broken" and ".broken.2" there, the loop ends at ".broken.3".
    for (int number = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++number)
        target = file_path + QStringLiteral(".broken.%1").arg(number);
    if (!QFile::rename(file_path, target))
        return {};
    return target;
}

bool set_aside_reporting(const QString &file_path, const QString &problem, const char *then)
{
    const QString aside = set_aside_broken_settings(file_path);
    if (aside.isEmpty()) {
        qWarning("Orlune: the settings file %s is broken (%s) and can't be moved aside; leaving "
                 "it as it is",
                 qPrintable(file_path), qPrintable(problem));
        return false;
    }
    qWarning("Orlune: the settings file %s is broken (%s); kept as %s, %s", qPrintable(file_path),
             qPrintable(problem), qPrintable(aside), then);
    return true;
}

SettingsWrite update_settings(const QString &file_path, const SettingsDocument &rebuilt,
                              const std::function<void(SettingsDocument &)> &change)
{
    // Read anew each time, so that edits made to the file while the program runs survive the
    // update.
    SettingsRead current = read_settings(file_path);
    switch (current.status) {
    case SettingsStatus::Read:
        break;
    case SettingsStatus::Missing:
        // A file that could never be written isn't gone.
        if (QString problem = settings_folder_problem(file_path); !problem.isEmpty())
            return {false, problem};
        qWarning("Orlune: the settings file %s is gone; writing it anew", qPrintable(file_path));
        current.document = rebuilt;
        break;
    case SettingsStatus::Broken:
        // Said already.
        if (!set_aside_reporting(file_path, current.problem, "writing it anew"))
            return {false, QString()};
        current.document = rebuilt;
        break;
    // The file is left untouched and `change` is never called.
    case SettingsStatus::Unreadable:
        return {
            false,
            QStringLiteral("can't read the settings file %1: %2").arg(file_path, current.problem)};
    }
    // Runs on the file's own document or on the copy of `rebuilt`, so the change is in what gets
    // written either way.
    change(current.document);
    const QString problem = written_or_why_not(file_path, current.document);
    return {problem.isEmpty(), problem};
}
