#include "themes/app_colors.h"

#include <algorithm>

QColor lerpColor(const QColor &a, const QColor &b, double t) {
    const auto mix = [t](float x, float y) { return std::clamp(static_cast<float>(x + (y - x) * t), 0.0F, 1.0F); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

const std::array<AppColorsExtension::Slot, 18> &AppColorsExtension::colorSlots() {
    static const std::array<Slot, 18> list{{
        {"onboardingBackground", &AppColorsExtension::onboardingBackground},
        {"onboardingForeground", &AppColorsExtension::onboardingForeground},
        {"pageBackground", &AppColorsExtension::pageBackground},
        {"textPrimary", &AppColorsExtension::textPrimary},
        {"textSecondary", &AppColorsExtension::textSecondary},
        {"surface", &AppColorsExtension::surface},
        {"iconActive", &AppColorsExtension::iconActive},
        {"greenSurface", &AppColorsExtension::greenSurface},
        {"contrastForeground", &AppColorsExtension::contrastForeground},
        {"neutralSurface", &AppColorsExtension::neutralSurface},
        {"contrastForegroundAlt", &AppColorsExtension::contrastForegroundAlt},
        {"accent", &AppColorsExtension::accent},
        {"textMuted", &AppColorsExtension::textMuted},
        {"onboardingCard", &AppColorsExtension::onboardingCard},
        {"divider", &AppColorsExtension::divider},
        {"dialogBackground", &AppColorsExtension::dialogBackground},
        {"dialogText", &AppColorsExtension::dialogText},
        {"onAccent", &AppColorsExtension::onAccent},
    }};
    return list;
}

AppColorsExtension AppColorsExtension::lerp(const ThemeExtension *other, double t) const {
    const auto *colors = dynamic_cast<const AppColorsExtension *>(other);
    if (colors == nullptr) {
        return *this;
    }
    AppColorsExtension blended;
    for (const Slot &slot : colorSlots()) {
        blended.*slot.member = lerpColor(this->*slot.member, colors->*slot.member, t);
    }
    return blended;
}

std::shared_ptr<const ThemeExtension> AppColorsExtension::lerpExtension(const ThemeExtension *other, double t) const {
    return std::make_shared<AppColorsExtension>(lerp(other, t));
}

AppColorsExtension AppColorsExtension::copyWith(const AppColorsOverrides &o) const {
    AppColorsExtension c = *this;
    const auto apply = [](QColor &slot, const std::optional<QColor> &value) {
        if (value) {
            slot = *value;
        }
    };
    apply(c.onboardingBackground, o.onboardingBackground);
    apply(c.onboardingForeground, o.onboardingForeground);
    apply(c.pageBackground, o.pageBackground);
    apply(c.textPrimary, o.textPrimary);
    apply(c.textSecondary, o.textSecondary);
    apply(c.surface, o.surface);
    apply(c.iconActive, o.iconActive);
    apply(c.greenSurface, o.greenSurface);
    apply(c.contrastForeground, o.contrastForeground);
    apply(c.neutralSurface, o.neutralSurface);
    apply(c.contrastForegroundAlt, o.contrastForegroundAlt);
    apply(c.accent, o.accent);
    apply(c.textMuted, o.textMuted);
    apply(c.onboardingCard, o.onboardingCard);
    apply(c.divider, o.divider);
    apply(c.dialogBackground, o.dialogBackground);
    apply(c.dialogText, o.dialogText);
    apply(c.onAccent, o.onAccent);
    return c;
}

bool operator==(const AppColorsExtension &a, const AppColorsExtension &b) {
    for (const AppColorsExtension::Slot &slot : AppColorsExtension::colorSlots()) {
        if ((a.*slot.member).rgba64() != (b.*slot.member).rgba64()) {
            return false;
        }
    }
    return true;
}

namespace {

AppColorsExtension makeLight() {
    AppColorsExtension c;
    c.onboardingBackground = argb(0xFF0A0F1C);
    c.onboardingForeground = argb(0xFFFFFFFF);
    c.pageBackground = argb(0xFFF3F5FC);
    c.textPrimary = argb(0xFF040B1B);
    c.textSecondary = argb(0x8A000000);
    c.surface = argb(0xFFFFFFFF);
    c.iconActive = primaryColor;
    c.greenSurface = argb(0xFFD9FDD3);
    c.contrastForeground = argb(0xFF000000);
    c.neutralSurface = argb(0xFFFFFFFF);
    c.contrastForegroundAlt = argb(0xFF000000);
    c.accent = primaryColor;
    c.textMuted = argb(0xFF707070);
    c.onboardingCard = argb(0xFFFFFFFF);
    c.divider = argb(0xFFC9CCD4);
    c.dialogBackground = argb(0xFFFFFFFF);
    c.dialogText = argb(0xFF040B1B);
    c.onAccent = argb(0xFFFFFFFF);
    return c;
}

AppColorsExtension makeDark() {
    AppColorsExtension c;
    c.onboardingBackground = argb(0xFF09183A);
    c.onboardingForeground = argb(0xFFFFFFFF);
    c.pageBackground = argb(0xFF040B1B);
    c.textPrimary = argb(0xFFFFFFFF);
    c.textSecondary = argb(0x8AFFFFFF);
    c.surface = argb(0xFF09183A);
    c.iconActive = argb(0xFFFFFFFF);
    c.greenSurface = argb(0xFF144D37);
    c.contrastForeground = argb(0xFFFFFFFF);
    c.neutralSurface = argb(0xFF242626);
    c.contrastForegroundAlt = argb(0xFFFFFFFF);
    c.accent = primaryColor;  // stays the brand blue, not darkPrimaryColor
    c.textMuted = argb(0xB3FFFFFF);
    c.onboardingCard = argb(0xFF09183A);
    c.divider = argb(0xFF4A4D52);
    c.dialogBackground = argb(0xFF09183A);
    c.dialogText = argb(0xFFFFFFFF);
    c.onAccent = argb(0xFFFFFFFF);
    return c;
}

}  // namespace

const AppColorsExtension &lightAppColorExtension() {
    static const AppColorsExtension colors = makeLight();
    return colors;
}

const AppColorsExtension &appColorExtension() {
    static const AppColorsExtension colors = makeDark();
    return colors;
}
