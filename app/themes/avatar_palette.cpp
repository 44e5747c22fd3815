#include "themes/avatar_palette.h"

#include "themes/contrast.h"
#include "utils/color_utils.h"

namespace AvatarPalette {

QColor initials() {
    return Qt::white;
}

QColor solidFill(const QColor &base) {
    return Contrast::shadeFor(base, initials(), Contrast::kBodyText);
}

QColor solidFill(const QString &name) {
    return solidFill(ColorUtils::colorFromUsername(name));
}

QColor onBackground(const QColor &base, const QColor &background, double minimum) {
    return Contrast::shadeFor(base, background, minimum);
}

QColor onBackground(const QString &name, const QColor &background, double minimum) {
    return onBackground(ColorUtils::colorFromUsername(name), background, minimum);
}

Tint tinted(const QColor &base, double fillOpacity, const QColor &background) {
    QColor fill = base;
    fill.setAlphaF(static_cast<float>(fillOpacity));
    return {fill, Contrast::shadeFor(base, Contrast::over(fill, background), Contrast::kBodyText)};
}

Tint tinted(const QString &name, double fillOpacity, const QColor &background) {
    return tinted(ColorUtils::colorFromUsername(name), fillOpacity, background);
}

}  // namespace AvatarPalette
