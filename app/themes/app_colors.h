#pragma once

#include <QColor>
#include <QString>

#include <array>
#include <memory>
#include <optional>

// An opaque or translucent colour written as 0xAARRGGBB.
constexpr QColor argb(quint32 value) {
    return QColor(static_cast<int>((value >> 16) & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>(value & 0xFF), static_cast<int>((value >> 24) & 0xFF));
}

// The brand blue of both themes.
inline constexpr QColor primaryColor = argb(0xFF1E60E1);
// The dark theme's primary colour and the colour of its input-field icons.
inline constexpr QColor darkPrimaryColor = argb(0xFF3470E4);

// Linear interpolation of two colours, each of alpha, red, green and blue on its own.
QColor lerpColor(const QColor &a, const QColor &b, double t);

// Something a theme carries besides its standard parts; theme animations blend two of
// the same kind.
class ThemeExtension {
public:
    virtual ~ThemeExtension() = default;
    // The blend at `t`; an extension of another kind leaves this one unchanged.
    virtual std::shared_ptr<const ThemeExtension> lerpExtension(const ThemeExtension *other, double t) const = 0;
};

// Replacement colours for AppColorsExtension::copyWith; unset slots keep their colour.
struct AppColorsOverrides {
    std::optional<QColor> onboardingBackground{};
    std::optional<QColor> onboardingForeground{};
    std::optional<QColor> pageBackground{};
    std::optional<QColor> textPrimary{};
    std::optional<QColor> textSecondary{};
    std::optional<QColor> surface{};
    std::optional<QColor> iconActive{};
    std::optional<QColor> greenSurface{};
    std::optional<QColor> contrastForeground{};
    std::optional<QColor> neutralSurface{};
    std::optional<QColor> contrastForegroundAlt{};
    std::optional<QColor> accent{};
    std::optional<QColor> textMuted{};
    std::optional<QColor> onboardingCard{};
    std::optional<QColor> divider{};
    std::optional<QColor> dialogBackground{};
    std::optional<QColor> dialogText{};
    std::optional<QColor> onAccent{};
};

// The application's 18 named colours. Screens read colours by slot name from the
// current theme instead of hard-coding them.
class AppColorsExtension final : public ThemeExtension {
public:
    QColor onboardingBackground;
    QColor onboardingForeground;
    QColor pageBackground;
    QColor textPrimary;
    QColor textSecondary;
    QColor surface;
    QColor iconActive;
    QColor greenSurface;
    QColor contrastForeground;
    QColor neutralSurface;
    QColor contrastForegroundAlt;
    QColor accent;
    QColor textMuted;
    QColor onboardingCard;
    QColor divider;
    QColor dialogBackground;
    QColor dialogText;
    QColor onAccent;

    struct Slot {
        const char *name;
        QColor AppColorsExtension::*member;
    };
    // The slots in their declared order.
    static const std::array<Slot, 18> &colorSlots();

    // Every slot blended with `other`'s at `t`; `other` of another kind (or null)
    // gives this extension unchanged.
    AppColorsExtension lerp(const ThemeExtension *other, double t) const;
    std::shared_ptr<const ThemeExtension> lerpExtension(const ThemeExtension *other, double t) const override;
    AppColorsExtension copyWith(const AppColorsOverrides &overrides) const;

    friend bool operator==(const AppColorsExtension &a, const AppColorsExtension &b);
};

// The colour sets of the two themes.
const AppColorsExtension &lightAppColorExtension();
const AppColorsExtension &appColorExtension();
