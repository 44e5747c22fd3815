#include "utils/color_utils.h"

#include <cmath>
#include <cstdint>

namespace {

int channel(double value) {
    // Halves round away from zero (std::round); the low 8 bits are kept.
    return static_cast<int>(static_cast<std::int64_t>(std::round(value * 255.0)) & 0xFF);
}

}  // namespace

QColor ColorUtils::fromHsl(double hue, double saturation, double lightness) {
    const double c = (1.0 - std::fabs(2.0 * lightness - 1.0)) * saturation;
    const double x = c * (1.0 - std::fabs(std::fmod(hue / 60.0, 2.0) - 1.0));
    const double m = lightness - c / 2.0;
    double r = 0;
    double g = 0;
    double b = 0;
    if (hue < 60) {
        r = c, g = x, b = 0;
    } else if (hue < 120) {
        r = x, g = c, b = 0;
    } else if (hue < 180) {
        r = 0, g = c, b = x;
    } else if (hue < 240) {
        r = 0, g = x, b = c;
    } else if (hue < 300) {
        r = x, g = 0, b = c;
    } else {
        r = c, g = 0, b = x;
    }
    return QColor(channel(r + m), channel(g + m), channel(b + m));
}

QColor ColorUtils::colorFromUsername(const QString &name) {
    std::uint32_t hash = 2166136261U;  // FNV-1a offset basis
    for (const QChar unit : name) {    // UTF-16 code units: surrogates count one by one
        hash ^= unit.unicode();
        hash *= 16777619U;  // wraps modulo 2^32
    }
    const double hue = static_cast<double>(hash % 360U);
    const double saturation = static_cast<double>((hash >> 8) % 40U) / 100.0 + 0.60;
    const double lightness = static_cast<double>((hash >> 16) % 20U) / 100.0 + 0.45;
    return fromHsl(hue, saturation, lightness);
}
