#pragma once

#include <QColor>

#include "themes/contrast.h"

// The WCAG 2 contrast ratio of two colours, alpha ignored (the look tests compare the
// opaque colours the theme names).
inline double contrastRatio(QColor a, const QColor &b) {
    a.setAlpha(255);
    return Contrast::ratio(a, b);
}
