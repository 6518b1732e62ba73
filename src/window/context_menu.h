#pragma once

#include "langinfo/langinfo.h"

#include <optional>
#include <string>

class QMenu;

// What an entry of the clock's context menu does; held as the data of its action.
enum class MenuChoice {
    GoldClock,
    CubeClock,
    TolayClock,
    ReturnPlace,
    SaveCoord,
    AutoOn,
    AutoOff,
    Small,
    Everage,
    Big,
    About,
    Exit,
};

// Fills `menu` with the clock's entries. The autostart entry follows `auto_value`: "off" offers
// switching on, "on" switching off, and any other value neither.
void build_context_menu(QMenu &menu, const InterfaceTexts &lang, const std::string &auto_value);

// "auto" as the menu sees it: an unreadable file or a missing or null member counts as "off".
std::string menu_auto_value(const QString &file_path);

// Keeps the toolkit from holding pictures for the menus between paints. Call once, after the
// application object is made.
void keep_no_pixmap_cache();
