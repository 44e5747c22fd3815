#pragma once

#include <QColor>

#include <algorithm>
#include <cmath>

// The WCAG 2 contrast ratio of two opaque colours (1 to 21).
inline double relativeLuminance(const QColor &colour) {
    auto channel = [](double value) {
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

inline double contrastRatio(const QColor &a, const QColor &b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A colour with alpha, laid over an opaque background.
inline QColor over(const QColor &top, const QColor &background) {
    const double a = top.alphaF();
    return QColor::fromRgbF(static_cast<float>(top.redF() * a + background.redF() * (1 - a)),
                            static_cast<float>(top.greenF() * a + background.greenF() * (1 - a)),
                            static_cast<float>(top.blueF() * a + background.blueF() * (1 - a)));
}
