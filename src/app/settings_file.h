#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <functional>
#include <string>
#include <string_view>

// The settings document keeps its members in the order of the file, so that a hand-edited file
// comes back with everything where the user put it.
using SettingsDocument = nlohmann::ordered_json;

enum class SettingsStatus {
    Read,       // parsed into an object
    Missing,    // no file at the path
    Unreadable, // there is something at the path, but it can't be opened as a file
    Broken,     // read, but not a JSON object the program can use
};

struct SettingsRead
{
    SettingsStatus status = SettingsStatus::Missing;
    SettingsDocument document = SettingsDocument::object();
    QString problem; // why the file could not be used, for the warning line
};

// A hand-edited file may be hostile: nesting is limited so that writing it back can't exhaust
// the stack.
constexpr int max_settings_depth = 512;

// Parses the bytes of a settings file; a UTF-8 byte-order mark is dropped. On failure the
// result's status is Broken and `problem` says why.
SettingsRead parse_settings(std::string_view bytes);

// The exact text the program writes: members in document order, two-space indentation,
// everything outside printable ASCII escaped, no line break after the final brace.
std::string format_settings(const SettingsDocument &document);

SettingsRead read_settings(const QString &file_path);

// Replaces the file atomically: the old content stays whole if anything fails on the way.
// An existing file keeps its permissions, a symbolic link stays a link.
bool write_settings(const QString &file_path, const SettingsDocument &document);

// Moves an unusable file out of the way as "<name>.broken" (then ".broken.2", ".broken.3", ...,
// never overwriting an earlier one) and returns the new name, or an empty string on failure.
QString set_aside_broken_settings(const QString &file_path);

// Sets a broken file aside and says so on stderr, with what the program does instead (`then`,
// e.g. "starting with the defaults"). Returns whether the file was moved.
bool set_aside_reporting(const QString &file_path, const QString &problem, const char *then);

// Why nothing can be written into the settings file's folder, when it isn't there and can't be
// made; empty when it is there or has been made now.
QString settings_folder_problem(const QString &file_path);

// What an update of the settings file came to: written, or why not (a phrase for a line on
// stderr, the same for the same fault each time; empty where a line has said it already).
struct SettingsWrite
{
    bool written = false;
    QString problem;
};

// Reads the file, applies `change`, writes it back. A file that is gone or broken is first
// replaced by `rebuilt` (a broken one is set aside), so the change is never lost and nothing the
// user wrote is destroyed. A folder that is gone is made anew. Says on stderr what it does
// instead of the plain update; why nothing could be written is the caller's to say.
SettingsWrite update_settings(const QString &file_path, const SettingsDocument &rebuilt,
                              const std::function<void(SettingsDocument &)> &change);
