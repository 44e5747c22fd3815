#include "themes/contrast.h"

#include <algorithm>
#include <cmath>

namespace Contrast {

namespace {

double linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

}  // namespace

double luminance(const QColor &colour) {
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

QColor over(const QColor &top, const QColor &bottom) {
    const QColor t = top.toRgb();
    const QColor b = bottom.toRgb();
    const double a = t.alphaF();
    const auto mix = [a](double front, double back) { return a * front + (1.0 - a) * back; };
    return QColor::fromRgbF(static_cast<float>(mix(t.redF(), b.redF())),
                            static_cast<float>(mix(t.greenF(), b.greenF())),
                            static_cast<float>(mix(t.blueF(), b.blueF())));
}

double ratio(const QColor &foreground, const QColor &background) {
    const double a = luminance(over(foreground, background));
    const double b = luminance(background);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor shadeFor(const QColor &colour, const QColor &other, double minimum) {
    const QColor opaque = over(colour, other);
    if (ratio(opaque, other) >= minimum) {
        return colour;
    }
    // Towards black when the other colour is light enough for that to win, else towards white.
    const double otherLuminance = luminance(other);
    const bool darken = (otherLuminance + 0.05) / 0.05 >= 1.05 / (otherLuminance + 0.05);
    const QColor hsl = opaque.toHsl();
    const double hue = std::max(0.0, static_cast<double>(hsl.hslHueF()));  // achromatic: -1
    const double saturation = hsl.hslSaturationF();
    double lightness = hsl.lightnessF();
    for (;;) {
        lightness = darken ? std::max(0.0, lightness - 0.005) : std::min(1.0, lightness + 0.005);
        QColor shade =
            QColor::fromHslF(static_cast<float>(hue), static_cast<float>(saturation), static_cast<float>(lightness));
        shade = shade.toRgb();
        if (ratio(shade, other) >= minimum || lightness <= 0.0 || lightness >= 1.0) {
            return shade;
        }
    }
}

}  // namespace Contrast
