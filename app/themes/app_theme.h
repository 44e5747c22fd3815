#pragma once

#include <QColor>
#include <QFont>
#include <QList>

#include <memory>
#include <optional>

#include "themes/app_colors.h"

enum class Brightness { light, dark };

// The Material colour roles the themes set. Roles the themes leave unset fall back to
// the listed ones (the accessors below), as Material colour schemes do.
struct AppColorScheme {
    Brightness brightness = Brightness::light;
    QColor primary, onPrimary, primaryContainer, primaryFixed;
    QColor secondary, onSecondary;
    QColor tertiary, onTertiary, tertiaryFixed, tertiaryFixedDim, onTertiaryFixed, onTertiaryFixedVariant;
    QColor error, onError;
    QColor surface, onSurface;
    QColor inverseSurface, onInverseSurface, inversePrimary;
    // Set by both themes: falling back to `tertiary` made a search hit's fill almost black
    // in the light theme and almost white in the dark one.
    QColor tertiaryContainerColor, onTertiaryContainerColor;

    QColor onPrimaryContainer() const { return onPrimary; }
    QColor secondaryContainer() const { return secondary; }
    QColor onSecondaryContainer() const { return onSecondary; }
    QColor tertiaryContainer() const { return tertiaryContainerColor.isValid() ? tertiaryContainerColor : tertiary; }
    QColor onTertiaryContainer() const {
        return onTertiaryContainerColor.isValid() ? onTertiaryContainerColor : onTertiary;
    }
    QColor errorContainer() const { return error; }
    QColor onErrorContainer() const { return onError; }
    QColor surfaceContainerHighest() const { return surface; }
    QColor surfaceContainer() const { return surface; }
    QColor onSurfaceVariant() const { return onSurface; }
    QColor outline() const { return onSurface; }
    QColor outlineVariant() const { return onSurface; }
    QColor surfaceTint() const { return primary; }
    QColor shadow() const { return Qt::black; }
    QColor scrim() const { return Qt::black; }
};

// The Material 3 type scale.
enum class TextRole {
    displayLarge,
    displayMedium,
    displaySmall,
    headlineLarge,
    headlineMedium,
    headlineSmall,
    titleLarge,
    titleMedium,
    titleSmall,
    bodyLarge,
    bodyMedium,
    bodySmall,
    labelLarge,
    labelMedium,
    labelSmall,
};

struct OutlineBorder {
    qreal radius = 4;
    std::optional<QColor> side;  // none: no visible line
    qreal width = 1;
};

struct InputDecorationSpec {
    QColor labelColor;
    std::optional<int> labelWeight;
    QColor floatingLabelColor;
    std::optional<QColor> hintColor;
    int contentPaddingHorizontal = 12;
    int contentPaddingVertical = 16;
    QColor iconColor;  // prefix and suffix icons
    bool filled = false;
    QColor fillColor;
    OutlineBorder border, enabledBorder, focusedBorder, errorBorder, focusedErrorBorder;
    qreal gapPadding = 4;
};

// One of the application's two themes, with the values of each component the themes
// set; everything else keeps the Material defaults.
struct AppTheme {
    Brightness brightness = Brightness::light;
    AppColorScheme colorScheme;
    QColor primaryColor;
    QColor primarySwatch;
    QColor scaffoldBackground;
    std::optional<QColor> canvasColor;
    QList<std::shared_ptr<const ThemeExtension>> extensions;

    QColor bodyTextColor;  // body and display styles
    std::optional<QColor> iconColor;
    std::optional<QColor> primaryIconColor;
    std::optional<QColor> iconButtonForeground;
    std::optional<int> iconButtonSize;

    QColor appBarBackground;
    QColor appBarTitleColor;  // also the app bar's icons
    QColor appBarSubtitleColor;
    int appBarTitleSize = 18;

    QColor dialogBackground;
    QColor dialogSurfaceTint;
    QColor dialogTitleColor;
    int dialogTitleSize = 20;
    int dialogTitleWeight = 600;
    QColor dialogContentColor;
    int dialogContentSize = 16;

    QColor snackBarBackground;
    QColor snackBarActionColor;
    QColor snackBarContentColor;
    int snackBarRadius = 8;

    QColor textButtonForeground;
    int textButtonTextSize = 16;

    QColor elevatedButtonBackground;
    QColor elevatedButtonForeground;
    int elevatedButtonRadius = 8;

    QColor dropdownTextColor;
    QColor dropdownMenuBackground;
    std::optional<QColor> dropdownShadowColor;
    std::optional<QColor> dropdownSurfaceTint;

    QColor bottomNavBackground;
    QColor bottomNavSelected;
    QColor bottomNavUnselected;

    QColor bottomSheetBackground;

    InputDecorationSpec input;

    bool isDark() const { return brightness == Brightness::dark; }

    // The extension of a kind, or null when the theme carries none.
    template <typename T>
    const T *extension() const {
        for (const auto &ext : extensions) {
            if (const auto *typed = dynamic_cast<const T *>(ext.get())) {
                return typed;
            }
        }
        return nullptr;
    }
    // The application colours; both themes carry them.
    const AppColorsExtension &appColors() const;

    // A text style of the type scale on `base`, and its colour in this theme.
    static QFont font(TextRole role, const QFont &base = QFont());
    QColor textColor(TextRole role) const;
};

const AppColorScheme &lightColorScheme();
const AppColorScheme &darkColorScheme();
const QList<std::shared_ptr<const ThemeExtension>> &lightExtensions();
const QList<std::shared_ptr<const ThemeExtension>> &darkExtensions();

// Built on first use and kept for the life of the process.
const AppTheme &lightTheme();
const AppTheme &darkTheme();
