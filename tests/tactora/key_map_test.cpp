// Key names, modifiers and characters as the plug-in maps them to X keysyms, and the
// wheel's carrying of remainders.
#include <gtest/gtest.h>

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include "key_map.h"
#include "pointer_gestures.h"

using namespace tactora_native;

TEST(KeyNames, ResolveToTheirVirtualCodesCaseInsensitively) {
    const std::pair<const char *, std::optional<quint16>> cases[] = {
        {"backspace", 51},
        {"DEL", 51},
        {"delete", 117},
        {"Forward_Delete", 117},
        {"Return", 36},
        {"esc", 53},
        {"ArrowUp", 126},
        {"page_down", 121},
        {"capslock", 57},
        {"F1", 122},
        {"f12", 111},
        {"Z", 6},
        {"0", 29},
        {"9", 25},
        {"equals", 24},
        {"\\", 42},
        {"'", 39},
        {"`", 50},
        {"F13", std::nullopt},
        {"", std::nullopt},
        {"enter ", std::nullopt},
        {"ctrl", std::nullopt},
    };
    for (const auto &[name, code] : cases) {
        EXPECT_EQ(resolveVirtualKeyCode(QString::fromUtf8(name)), code) << name;
    }
}

TEST(KeyNames, EveryResolvableCodeHasAKeysym) {
    const char *names[] = {"backspace", "delete", "enter", "tab", "escape", "space",    "up",       "down",
                           "left",      "right",  "home",  "end", "pageup", "pagedown", "capslock", "f1",
                           "f2",        "f3",     "f4",    "f5",  "f6",     "f7",       "f8",       "f9",
                           "f10",       "f11",    "f12",   "-",   "=",      "[",        "]",        "\\",
                           ";",         "'",      ",",     ".",   "/",      "`"};
    for (const char *name : names) {
        EXPECT_NE(keysymForVirtualKey(*resolveVirtualKeyCode(name)), 0u) << name;
    }
    for (char c = 'a'; c <= 'z'; ++c) {
        EXPECT_EQ(keysymForVirtualKey(*resolveVirtualKeyCode(QString(QChar(c)))), quint32(c)) << c;
    }
    for (char c = '0'; c <= '9'; ++c) {
        EXPECT_EQ(keysymForVirtualKey(*resolveVirtualKeyCode(QString(QChar(c)))), quint32(c)) << c;
    }
    EXPECT_EQ(keysymForVirtualKey(117), quint32(XK_Delete));
    EXPECT_EQ(keysymForVirtualKey(51), quint32(XK_BackSpace));
    EXPECT_EQ(keysymForVirtualKey(116), quint32(XK_Prior));
}

TEST(Modifiers, CombineOnceAndMapCommandToControl) {
    EXPECT_EQ(modifierFlags({"Shift", "CMD"}), ModifierFlag::shift | ModifierFlag::command);
    EXPECT_EQ(modifierFlags({"alt", "Option", "super", ""}), ModifierFlag::option);
    EXPECT_EQ(modifierKeysyms(ModifierFlag::command | ModifierFlag::control), QList<quint32>{XK_Control_L});
    EXPECT_EQ(modifierKeysyms(ModifierFlag::shift | ModifierFlag::option | ModifierFlag::control),
              (QList<quint32>{XK_Control_L, XK_Alt_L, XK_Shift_L}));
    EXPECT_TRUE(modifierKeysyms(0).isEmpty());
}

TEST(Characters, MapToLatin1OrUnicodeKeysyms) {
    EXPECT_EQ(keysymForCodePoint(U'a'), quint32('a'));
    EXPECT_EQ(keysymForCodePoint(U'~'), quint32('~'));
    EXPECT_EQ(keysymForCodePoint(U'é'), 0xe9u);
    EXPECT_EQ(keysymForCodePoint(U'€'), 0x010020acu);
    EXPECT_EQ(keysymForCodePoint(U'\U0001F600'), 0x0101f600u);
    EXPECT_EQ(keysymForCodePoint(U'\n'), quint32(XK_Return));
    EXPECT_EQ(keysymForCodePoint(U'\t'), quint32(XK_Tab));
    EXPECT_EQ(keysymForCodePoint(0x07), 0u);    // bell
    EXPECT_EQ(keysymForCodePoint(0x7f), 0u);    // delete
    EXPECT_EQ(keysymForCodePoint(0x85), 0u);    // C1 control
    EXPECT_EQ(keysymForCodePoint(0xd800), 0u);  // lone surrogate
    EXPECT_EQ(keysymForCodePoint(0xfffe), 0u);  // non-character
    EXPECT_EQ(keysymForCodePoint(0x110000), 0u);
}

TEST(Wheel, SmallAmountsClickOnceAndCarryTheRest) {
    WheelAccumulator wheel;
    qint64 now = 0;
    EXPECT_EQ(wheel.add(0.3, now += 10), 1);  // never dropped
    EXPECT_EQ(wheel.add(0.3, now += 10), 0);
    EXPECT_EQ(wheel.add(0.3, now += 10), 0);
    EXPECT_EQ(wheel.add(0.3, now += 10), 1);  // 1.2 travelled: the second click
    EXPECT_EQ(wheel.add(2.0, now += 10), 2);
    EXPECT_EQ(wheel.add(0.0, now += 10), 0);
    // A change of direction starts over.
    EXPECT_EQ(wheel.add(-0.1, now += 10), -1);
    EXPECT_EQ(wheel.add(-0.5, now += 10), 0);
    // So does a pause.
    EXPECT_EQ(wheel.add(-0.1, now += 5000), -1);
}

TEST(Wheel, WholeAmountsAddUpExactly) {
    WheelAccumulator wheel;
    int total = 0;
    for (int i = 0; i < 12; ++i) {
        total += wheel.add(5.0 / 12.0, i * 25);
    }
    EXPECT_EQ(total, 5);
    EXPECT_EQ(wheel.add(3.0, 400), 3);
}
