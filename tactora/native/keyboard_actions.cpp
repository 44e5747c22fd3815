#include "keyboard_actions.h"

#include <QTextBoundaryFinder>

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <algorithm>

#include "key_map.h"

namespace tactora_native {
namespace {

constexpr qint64 kKeyHoldMs = 50;
constexpr qint64 kRepeatGapMs = 20;
constexpr qint64 kCharacterGapMs = 10;
constexpr qint64 kMediaKeyHoldMs = 20;
constexpr qint64 kSelectAllPauseMs = 50;

}  // namespace

KeyboardActions::KeyboardActions(InputDevice &device, GestureClock &clock) : device_(device), clock_(clock) {}

void KeyboardActions::holdModifiers(quint32 flags, bool down) {
    QList<quint32> keysyms = modifierKeysyms(flags);
    if (!down) {
        std::reverse(keysyms.begin(), keysyms.end());
    }
    for (quint32 keysym : keysyms) {
        device_.setKey(keysym, down);
    }
}

void KeyboardActions::pressKeysym(quint32 keysym, quint32 flags, qint64 holdMs) {
    holdModifiers(flags, true);
    const bool pressed = device_.setKey(keysym, true);
    device_.sync();
    clock_.sleepFor(holdMs);
    if (pressed) {
        device_.setKey(keysym, false);
    }
    holdModifiers(flags, false);
    device_.sync();
}

void KeyboardActions::pressKey(quint16 virtualKey, quint32 flags) {
    pressKeysym(keysymForVirtualKey(virtualKey), flags, kKeyHoldMs);
}

bool KeyboardActions::pressNamedKey(const QString &key, const QStringList &modifiers, qint64 repeat) {
    const std::optional<quint16> code = resolveVirtualKeyCode(key);
    if (!code) {
        return false;
    }
    const quint32 flags = modifierFlags(modifiers);
    const qint64 times = std::max<qint64>(repeat, 1);
    for (qint64 i = 0; i < times; ++i) {
        pressKey(*code, flags);
        clock_.sleepFor(kRepeatGapMs);
    }
    return true;
}

void KeyboardActions::inputText(const QString &text) {
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = graphemes.toNextBoundary(); end > 0; end = graphemes.toNextBoundary()) {
        const QString grapheme = text.mid(start, end - start);
        start = end;
        // A character made of several code points (a base letter and its accents, an
        // emoji sequence) is typed as its code points back to back, then one pause.
        for (char32_t codePoint : grapheme.toUcs4()) {
            const quint32 keysym = keysymForCodePoint(codePoint);
            if (keysym != 0) {
                device_.typeKeysym(keysym);
            }
        }
        device_.sync();
        clock_.sleepFor(kCharacterGapMs);
    }
}

qint64 KeyboardActions::typingTimeMs(const QString &text) {
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qint64 characters = 0;
    while (graphemes.toNextBoundary() > 0) {
        ++characters;
    }
    return characters * kCharacterGapMs;
}

void KeyboardActions::pressMediaKey(MediaKey key) {
    quint32 keysym = 0;
    switch (key) {
        case MediaKey::volumeUp:
            keysym = XF86XK_AudioRaiseVolume;
            break;
        case MediaKey::volumeDown:
            keysym = XF86XK_AudioLowerVolume;
            break;
        case MediaKey::brightnessUp:
            keysym = XF86XK_MonBrightnessUp;
            break;
        case MediaKey::brightnessDown:
            keysym = XF86XK_MonBrightnessDown;
            break;
    }
    pressKeysym(keysym, 0, kMediaKeyHoldMs);
}

void KeyboardActions::paste() {
    pressKey(VirtualKey::v, ModifierFlag::command);
}

void KeyboardActions::clearText() {
    pressKey(VirtualKey::a, ModifierFlag::command);
    clock_.sleepFor(kSelectAllPauseMs);
    pressKey(VirtualKey::backspace, 0);
}

// Alt+Left is the desktop's "go back" (browsers, file managers).
void KeyboardActions::back() {
    pressKey(VirtualKey::leftArrow, ModifierFlag::option);
}

// Alt+Tab switches to the previously used window.
void KeyboardActions::recents() {
    pressKey(VirtualKey::tab, ModifierFlag::option);
}

}  // namespace tactora_native
