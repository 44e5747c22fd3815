#include "key_map.h"

#include <X11/keysym.h>

namespace tactora_native {
namespace {

struct NamedKey {
    const char *name;
    quint16 code;
};

// Order matters only for readability: every name appears once.
constexpr NamedKey kNamedKeys[] = {
    {"backspace", 51},
    {"del", 51},
    {"delete", 117},
    {"forwarddelete", 117},
    {"forward_delete", 117},
    {"enter", 36},
    {"return", 36},
    {"tab", 48},
    {"escape", 53},
    {"esc", 53},
    {"space", 49},
    {"arrowup", 126},
    {"up", 126},
    {"arrowdown", 125},
    {"down", 125},
    {"arrowleft", 123},
    {"left", 123},
    {"arrowright", 124},
    {"right", 124},
    {"home", 115},
    {"end", 119},
    {"pageup", 116},
    {"page_up", 116},
    {"pagedown", 121},
    {"page_down", 121},
    {"capslock", 57},
    {"caps_lock", 57},
    {"f1", 122},
    {"f2", 120},
    {"f3", 99},
    {"f4", 118},
    {"f5", 96},
    {"f6", 97},
    {"f7", 98},
    {"f8", 100},
    {"f9", 101},
    {"f10", 109},
    {"f11", 103},
    {"f12", 111},
    {"a", 0},
    {"b", 11},
    {"c", 8},
    {"d", 2},
    {"e", 14},
    {"f", 3},
    {"g", 5},
    {"h", 4},
    {"i", 34},
    {"j", 38},
    {"k", 40},
    {"l", 37},
    {"m", 46},
    {"n", 45},
    {"o", 31},
    {"p", 35},
    {"q", 12},
    {"r", 15},
    {"s", 1},
    {"t", 17},
    {"u", 32},
    {"v", 9},
    {"w", 13},
    {"x", 7},
    {"y", 16},
    {"z", 6},
    {"0", 29},
    {"1", 18},
    {"2", 19},
    {"3", 20},
    {"4", 21},
    {"5", 23},
    {"6", 22},
    {"7", 26},
    {"8", 28},
    {"9", 25},
    {"-", 27},
    {"minus", 27},
    {"=", 24},
    {"equal", 24},
    {"equals", 24},
    {"[", 33},
    {"leftbracket", 33},
    {"]", 30},
    {"rightbracket", 30},
    {"\\", 42},
    {"backslash", 42},
    {";", 41},
    {"semicolon", 41},
    {"'", 39},
    {"quote", 39},
    {",", 43},
    {"comma", 43},
    {".", 47},
    {"period", 47},
    {"/", 44},
    {"slash", 44},
    {"`", 50},
    {"grave", 50},
};

struct CodeKeysym {
    quint16 code;
    quint32 keysym;
};

constexpr CodeKeysym kKeysyms[] = {
    {51, XK_BackSpace},
    {117, XK_Delete},
    {36, XK_Return},
    {48, XK_Tab},
    {53, XK_Escape},
    {49, XK_space},
    {126, XK_Up},
    {125, XK_Down},
    {123, XK_Left},
    {124, XK_Right},
    {115, XK_Home},
    {119, XK_End},
    {116, XK_Prior},
    {121, XK_Next},
    {57, XK_Caps_Lock},
    {122, XK_F1},
    {120, XK_F2},
    {99, XK_F3},
    {118, XK_F4},
    {96, XK_F5},
    {97, XK_F6},
    {98, XK_F7},
    {100, XK_F8},
    {101, XK_F9},
    {109, XK_F10},
    {103, XK_F11},
    {111, XK_F12},
    {0, XK_a},
    {11, XK_b},
    {8, XK_c},
    {2, XK_d},
    {14, XK_e},
    {3, XK_f},
    {5, XK_g},
    {4, XK_h},
    {34, XK_i},
    {38, XK_j},
    {40, XK_k},
    {37, XK_l},
    {46, XK_m},
    {45, XK_n},
    {31, XK_o},
    {35, XK_p},
    {12, XK_q},
    {15, XK_r},
    {1, XK_s},
    {17, XK_t},
    {32, XK_u},
    {9, XK_v},
    {13, XK_w},
    {7, XK_x},
    {16, XK_y},
    {6, XK_z},
    {29, XK_0},
    {18, XK_1},
    {19, XK_2},
    {20, XK_3},
    {21, XK_4},
    {23, XK_5},
    {22, XK_6},
    {26, XK_7},
    {28, XK_8},
    {25, XK_9},
    {27, XK_minus},
    {24, XK_equal},
    {33, XK_bracketleft},
    {30, XK_bracketright},
    {42, XK_backslash},
    {41, XK_semicolon},
    {39, XK_apostrophe},
    {43, XK_comma},
    {47, XK_period},
    {44, XK_slash},
    {50, XK_grave},
};

}  // namespace

std::optional<quint16> resolveVirtualKeyCode(const QString &name) {
    const QString lower = name.toLower();
    for (const NamedKey &key : kNamedKeys) {
        if (lower == QLatin1String(key.name)) {
            return key.code;
        }
    }
    return std::nullopt;
}

quint32 keysymForVirtualKey(quint16 code) {
    for (const CodeKeysym &entry : kKeysyms) {
        if (entry.code == code) {
            return entry.keysym;
        }
    }
    return 0;
}

quint32 modifierFlags(const QStringList &names) {
    quint32 flags = 0;
    for (const QString &name : names) {
        const QString lower = name.toLower();
        if (lower == QLatin1String("ctrl") || lower == QLatin1String("control")) {
            flags |= ModifierFlag::control;
        } else if (lower == QLatin1String("shift")) {
            flags |= ModifierFlag::shift;
        } else if (lower == QLatin1String("alt") || lower == QLatin1String("option")) {
            flags |= ModifierFlag::option;
        } else if (lower == QLatin1String("meta") || lower == QLatin1String("command") ||
                   lower == QLatin1String("cmd")) {
            flags |= ModifierFlag::command;
        }
    }
    return flags;
}

QList<quint32> modifierKeysyms(quint32 flags) {
    QList<quint32> keysyms;
    if (flags & (ModifierFlag::control | ModifierFlag::command)) {
        keysyms.append(XK_Control_L);
    }
    if (flags & ModifierFlag::option) {
        keysyms.append(XK_Alt_L);
    }
    if (flags & ModifierFlag::shift) {
        keysyms.append(XK_Shift_L);
    }
    return keysyms;
}

quint32 keysymForCodePoint(char32_t codePoint) {
    if (codePoint == U'\n' || codePoint == U'\r') {
        return XK_Return;
    }
    if (codePoint == U'\t') {
        return XK_Tab;
    }
    if (codePoint < 0x20 || (codePoint >= 0x7f && codePoint < 0xa0)) {
        return 0;
    }
    if (codePoint < 0x7f || (codePoint >= 0xa0 && codePoint <= 0xff)) {
        return codePoint;  // Latin-1 keysyms equal their code points
    }
    if ((codePoint >= 0xd800 && codePoint <= 0xdfff) || codePoint > 0x10ffff || (codePoint & 0xfffe) == 0xfffe) {
        return 0;
    }
    return 0x01000000u | codePoint;  // the keysym range reserved for Unicode
}

}  // namespace tactora_native
