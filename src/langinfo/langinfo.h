#pragma once

#include "app/environment.h"

#include <QString>

#include <optional>

// The texts of the context menu and the About window, one table per language, UTF-8.
struct InterfaceTexts
{
    const char *gold_clock;
    const char *cube_clock;
    const char *tolay_clock;
    const char *return_place;
    const char *save_coord;
    const char *clock_size;
    const char *auto_on;
    const char *auto_off;
    const char *small;
    const char *everage;
    const char *big;
    const char *adout;
    const char *exit;
    const char *version;
    const char *author;
    const char *close;
};

extern const InterfaceTexts ru_text;
extern const InterfaceTexts en_text;

// The language-and-territory code of the user's locale ("ru_RU"), without encoding or modifier,
// from the first non-empty of LC_ALL, LC_CTYPE, LANG and LANGUAGE. No value for "C", "POSIX",
// a name that isn't a locale, or no locale variables at all.
std::optional<QString> system_language(const EnvironmentLookup &environment = process_environment);

// Russian for Russia and Ukraine, English everywhere else.
const InterfaceTexts &getlang(const std::optional<QString> &language);

inline QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}
