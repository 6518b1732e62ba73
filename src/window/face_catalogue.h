#pragma once

#include <QString>

#include <optional>

// The nine face pictures: three designs in three sizes. The key is the design letter followed
// by the size code.
struct FaceEntry
{
    const char *key;
    const char *file_name; // UTF-8
    char design;           // 'z' gold, 'k' square, 'd' two-layer
    char size_code;        // 'm' small, 's' medium, 'b' large
};

// clang-format off
inline constexpr FaceEntry clocker[] = {
    {"zm", "Золотые_часыD2.png",   'z', 'm'},
    {"zs", "Золотые_часыM100.png", 'z', 's'},
    {"zb", "Золотые_часы.png",     'z', 'b'},
    {"km", "КвадратныеD2.png",     'k', 'm'},
    {"ks", "КвадратныеM100.png",   'k', 's'},
    {"kb", "Квадратные.png",       'k', 'b'},
    {"dm", "ДвухслойныеD2.png",    'd', 'm'},
    {"ds", "ДвухслойныеM100.png",  'd', 's'},
    {"db", "Двухслойные.png",      'd', 'b'},
};
// clang-format on

inline constexpr char gold_design = 'z';
inline constexpr char square_design = 'k';
inline constexpr char two_layer_design = 'd';

// The catalogue entry with exactly this file name.
const FaceEntry *find_face(const QString &file_name);

// The file of a design at a size code ('m', 's' or 'b').
QString face_file(char design, char size_code);

// The file that shows `clk` at `sizek`: a design's large (base) name becomes that design's
// picture for the size; medium and small names, unknown names and unknown sizes stay as given.
QString resolve_face(const QString &clk, const std::optional<QString> &sizek);

// The one-letter size code of a text, or 0 when it is not "m", "s" or "b".
char size_letter(const std::optional<QString> &sizek);
