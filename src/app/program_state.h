#pragma once

#include "langinfo/langinfo.h"

#include <QString>

#include <optional>

// Hand lengths and pen widths of one size tier, in pixels.
struct SizeTier
{
    const char *code; // "b" large, "s" medium, "m" small
    int sec_s;
    int min_s;
    int hour_s;
    int bh;
    int mh;
    int cel;
};

inline constexpr SizeTier size_tiers[] = {
    {"b", 110, 90, 70, 6, 4, 8},
    {"s", 88, 72, 56, 4, 3, 6},
    {"m", 55, 45, 35, 3, 2, 4},
};

// The tier of a size code, or nullptr for anything but "b", "s" and "m".
const SizeTier *find_size_tier(const QString &code);

// Everything the program keeps for the whole run. The window's operations read and write it
// directly.
struct ProgramState
{
    std::optional<QString> CLKN; // face name as last requested
    std::optional<int> x;        // saved position
    std::optional<int> y;
    std::optional<QString> size; // size code
    int sec_s = 110;
    int min_s = 90;
    int hour_s = 70;
    int bh = 6;
    int mh = 4;
    int cel = 8;
    QString config_dir;
    const InterfaceTexts *lang = &en_text;
    QString base_path;
    QString file_path;

    // Sets the six hand dimensions from a tier.
    void set_hand_dimensions(const SizeTier &tier);
};
