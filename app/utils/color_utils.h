#pragma once

#include <QColor>
#include <QString>

// Colour helpers; static operations only.
class ColorUtils {
public:
    ColorUtils() = delete;

    // A stable, opaque colour for a person's name (avatars, sender names): the 32-bit
    // FNV-1a hash of the name's UTF-16 code units picks hue, saturation and lightness.
    // The same name gives the same colour on every run and platform.
    static QColor colorFromUsername(const QString &name);

    // The HSL conversion used above (hue in degrees, saturation and lightness 0..1).
    static QColor fromHsl(double hue, double saturation, double lightness);
};
