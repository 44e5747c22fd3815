#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include "gesture_clock.h"
#include "input_device.h"

namespace tactora_native {

enum class MediaKey { volumeUp, volumeDown, brightnessUp, brightnessDown };

// Keys, shortcuts, typed text and media keys made of primitive key events.
class KeyboardActions {
public:
    KeyboardActions(InputDevice &device, GestureClock &clock);

    // One press of a virtual key with the modifier flags held around it.
    void pressKey(quint16 virtualKey, quint32 flags);
    // A named key with modifier names, `repeat` times (at least once). False, with
    // nothing pressed, when the name is unknown.
    bool pressNamedKey(const QString &key, const QStringList &modifiers, qint64 repeat);
    // Types the text one user-perceived character at a time.
    void inputText(const QString &text);
    // How long inputText pauses in all for the text.
    static qint64 typingTimeMs(const QString &text);
    void pressMediaKey(MediaKey key);

    // The fixed shortcuts in their Linux desktop form.
    void paste();
    void clearText();
    void back();
    void recents();

private:
    void pressKeysym(quint32 keysym, quint32 flags, qint64 holdMs);
    void holdModifiers(quint32 flags, bool down);

    InputDevice &device_;
    GestureClock &clock_;
};

}  // namespace tactora_native
