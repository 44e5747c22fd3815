#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace tactora_native {

// Virtual key codes of the ANSI keyboard the agent's commands are written against.
namespace VirtualKey {
inline constexpr quint16 a = 0;
inline constexpr quint16 v = 9;
inline constexpr quint16 returnKey = 36;
inline constexpr quint16 tab = 48;
inline constexpr quint16 space = 49;
inline constexpr quint16 backspace = 51;
inline constexpr quint16 escape = 53;
inline constexpr quint16 forwardDelete = 117;
inline constexpr quint16 leftArrow = 123;
inline constexpr quint16 rightArrow = 124;
inline constexpr quint16 downArrow = 125;
inline constexpr quint16 upArrow = 126;
}  // namespace VirtualKey

// Modifier flags as the commands combine them.
namespace ModifierFlag {
inline constexpr quint32 shift = 0x20000;
inline constexpr quint32 control = 0x40000;
inline constexpr quint32 option = 0x80000;
inline constexpr quint32 command = 0x100000;
}  // namespace ModifierFlag

// The virtual key code a key name stands for (compared in lower case); nothing when
// the name is unknown.
std::optional<quint16> resolveVirtualKeyCode(const QString &name);

// The X keysym of a virtual key code; 0 for a code the table does not know.
quint32 keysymForVirtualKey(quint16 code);

// Flags of the modifier names (compared in lower case); unknown names are ignored.
quint32 modifierFlags(const QStringList &names);

// The modifier keysyms to hold for the flags, in press order. On Linux the Command
// flag means Control, so Control + Command holds Control once.
QList<quint32> modifierKeysyms(quint32 flags);

// The keysym that types one Unicode code point; 0 for characters nothing should type
// (controls other than line breaks and tabs, surrogates, non-characters).
quint32 keysymForCodePoint(char32_t codePoint);

}  // namespace tactora_native
