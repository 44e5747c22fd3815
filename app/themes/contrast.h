#pragma once

#include <QColor>

// Legibility of one colour on another, as the WCAG 2 contrast ratio measures it.
namespace Contrast {

// The least ratio for body text, for large text (18.66 px bold, 24 px regular or more)
// and for icons and other graphics.
inline constexpr double kBodyText = 4.5;
inline constexpr double kLargeText = 3.0;
inline constexpr double kGraphics = 3.0;

// The relative luminance of an opaque colour (alpha is ignored): 0 black, 1 white.
double luminance(const QColor &colour);

// `top` painted over the opaque `bottom` (source-over), opaque.
QColor over(const QColor &top, const QColor &bottom);

// The ratio of `foreground` (painted over `background` when translucent) to the opaque
// `background`: 1 to 21.
double ratio(const QColor &foreground, const QColor &background);

// `colour` with its hue and saturation kept and its lightness moved away from `other`
// just far enough to reach `minimum` against it; unchanged when it already does.
// Either of the two may be the background. Gives black or white when no shade reaches
// the ratio.
QColor shadeFor(const QColor &colour, const QColor &other, double minimum);

}  // namespace Contrast
