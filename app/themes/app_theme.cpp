#include "themes/app_theme.h"

namespace {

AppColorScheme makeLightScheme() {
    AppColorScheme s;
    s.brightness = Brightness::light;
    s.primary = argb(0xFF1E60E1);
    s.onPrimary = argb(0xFF040B1B);
    s.primaryContainer = argb(0xFFFFFFFF);
    s.primaryFixed = argb(0xFFF2F5FD);
    s.secondary = argb(0xFF1E60E1);
    s.onSecondary = argb(0x61000000);
    s.tertiary = argb(0xFF0A0F1C);
    s.onTertiary = argb(0xFFFFFFFF);
    s.tertiaryFixed = argb(0xFF0A0F1C);
    s.tertiaryFixedDim = argb(0x8A000000);
    s.onTertiaryFixed = argb(0xFF69F0AE);
    s.onTertiaryFixedVariant = argb(0xFFFFFFFF);
    s.error = argb(0xFFF44336);
    s.onError = argb(0xFFFFFFFF);
    s.surface = argb(0xFFFFFFFF);
    s.onSurface = argb(0xFF040B1B);
    s.inverseSurface = argb(0xFF1E1E2E);
    s.onInverseSurface = argb(0xFFFFFFFF);
    s.inversePrimary = argb(0xFF1E60E1);
    s.tertiaryContainerColor = argb(0xFFFFECB3);
    s.onTertiaryContainerColor = argb(0xFF0A0F1C);
    return s;
}

AppColorScheme makeDarkScheme() {
    AppColorScheme s;
    s.brightness = Brightness::dark;
    s.primary = argb(0xFF1E60E1);
    s.onPrimary = argb(0xFFFFFFFF);
    s.primaryContainer = argb(0xFF09183A);
    s.primaryFixed = argb(0xFF040B1B);
    s.secondary = argb(0xFF69F0AE);
    s.onSecondary = argb(0x61000000);
    s.tertiary = argb(0xFFFFFFFF);
    s.onTertiary = argb(0xFF09183A);
    s.tertiaryFixed = argb(0xFF040B1B);
    s.tertiaryFixedDim = argb(0xFFFFFFFF);
    s.onTertiaryFixed = argb(0xFF69F0AE);
    s.onTertiaryFixedVariant = argb(0xFFFFFFFF);
    s.error = argb(0xFFF44336);
    s.onError = argb(0xFFFFFFFF);
    s.surface = argb(0xFF09183A);
    s.onSurface = argb(0xFFFFFFFF);
    s.inverseSurface = argb(0xFF2A2A3E);
    s.onInverseSurface = argb(0xFFFFFFFF);
    s.inversePrimary = argb(0xFFFFFFFF);
    s.tertiaryContainerColor = argb(0xFF4D3D00);
    s.onTertiaryContainerColor = argb(0xFFFFFFFF);
    return s;
}

OutlineBorder outline(qreal radius, std::optional<QColor> side, qreal width) {
    return {radius, side, width};
}

AppTheme makeLightTheme() {
    const AppColorsExtension &colors = lightAppColorExtension();
    AppTheme t;
    t.brightness = Brightness::light;
    t.colorScheme = lightColorScheme();
    t.primaryColor = primaryColor;
    t.primarySwatch = argb(0xFF2196F3);
    t.scaffoldBackground = colors.pageBackground;
    t.canvasColor = argb(0xFFFFFFFF);
    t.extensions = lightExtensions();
    t.bodyTextColor = colors.textPrimary;
    t.iconColor = colors.textPrimary;
    t.primaryIconColor = primaryColor;
    t.iconButtonForeground = colors.textPrimary;
    t.iconButtonSize = 24;
    t.appBarBackground = primaryColor;
    // White reads on the brand blue (5.5:1); black reached only 3.8:1.
    t.appBarTitleColor = argb(0xFFFFFFFF);
    t.appBarSubtitleColor = argb(0xE6FFFFFF);
    t.dialogBackground = colors.dialogBackground;
    t.dialogSurfaceTint = argb(0x00000000);
    t.dialogTitleColor = colors.dialogText;
    t.dialogContentColor = colors.dialogText;
    t.snackBarBackground = argb(0xFF1E1E2E);
    t.snackBarActionColor = primaryColor;
    t.snackBarContentColor = colors.onAccent;
    t.textButtonForeground = colors.accent;
    t.elevatedButtonBackground = primaryColor;
    t.elevatedButtonForeground = argb(0xFFFFFFFF);
    t.dropdownTextColor = colors.textPrimary;
    t.dropdownMenuBackground = argb(0xFFFFFFFF);
    t.bottomNavBackground = argb(0xFFFFFFFF);
    t.bottomNavSelected = primaryColor;
    t.bottomNavUnselected = argb(0xDD000000);
    t.bottomSheetBackground = colors.pageBackground;

    InputDecorationSpec &in = t.input;
    in.labelColor = colors.textMuted;
    in.labelWeight = 500;
    in.floatingLabelColor = colors.textPrimary;
    in.hintColor = colors.textMuted;
    in.contentPaddingHorizontal = 12;
    in.contentPaddingVertical = 16;
    in.iconColor = primaryColor;
    in.filled = false;
    in.border = outline(12, argb(0xFFE6E6E6), 1);
    in.enabledBorder = outline(12, argb(0xFFE6E6E6), 1);
    in.focusedBorder = outline(12, primaryColor, 2);
    in.errorBorder = outline(12, argb(0xFFFF5252), 2);
    in.focusedErrorBorder = outline(12, argb(0xFFFF5252), 2);
    return t;
}

AppTheme makeDarkTheme() {
    const AppColorsExtension &colors = appColorExtension();
    AppTheme t;
    t.brightness = Brightness::dark;
    t.colorScheme = darkColorScheme();
    t.primaryColor = darkPrimaryColor;
    t.primarySwatch = argb(0xFF03A9F4);
    t.scaffoldBackground = colors.pageBackground;
    t.extensions = darkExtensions();
    t.bodyTextColor = colors.textPrimary;
    t.appBarBackground = primaryColor;
    // White reads on the brand blue (5.5:1); black reached only 3.8:1.
    t.appBarTitleColor = argb(0xFFFFFFFF);
    t.appBarSubtitleColor = argb(0xE6FFFFFF);
    t.dialogBackground = colors.dialogBackground;
    t.dialogSurfaceTint = argb(0x00000000);
    t.dialogTitleColor = colors.dialogText;
    t.dialogContentColor = colors.dialogText;
    t.snackBarBackground = argb(0xFF2A2A3E);
    t.snackBarActionColor = primaryColor;
    t.snackBarContentColor = colors.onAccent;
    t.textButtonForeground = colors.accent;
    t.elevatedButtonBackground = primaryColor;
    t.elevatedButtonForeground = argb(0xFFFFFFFF);
    t.dropdownTextColor = colors.textPrimary;
    t.dropdownMenuBackground = argb(0xFF09183A);
    t.dropdownShadowColor = argb(0xFF09183A);
    t.dropdownSurfaceTint = argb(0xFF09183A);
    t.bottomNavBackground = darkColorScheme().primaryContainer;
    t.bottomNavSelected = argb(0xFF69F0AE);
    t.bottomNavUnselected = argb(0xB3FFFFFF);
    t.bottomSheetBackground = colors.pageBackground;

    InputDecorationSpec &in = t.input;
    in.labelColor = colors.textMuted;
    in.floatingLabelColor = argb(0xFF69F0AE);
    in.contentPaddingHorizontal = 12;
    in.contentPaddingVertical = 16;
    in.iconColor = darkPrimaryColor;
    in.filled = true;
    in.fillColor = argb(0x1F000000);
    in.border = outline(8, std::nullopt, 0);
    in.enabledBorder = outline(12, argb(0xFFE0E0E0), 1.5);
    in.focusedBorder = outline(12, argb(0xFF69F0AE), 2);
    in.errorBorder = outline(12, argb(0xFFFF5252), 2);
    in.focusedErrorBorder = outline(12, argb(0xFFF44336), 2);
    return t;
}

struct TypeScale {
    int size;
    int weight;
};

TypeScale scaleOf(TextRole role) {
    switch (role) {
        case TextRole::displayLarge:
            return {57, 400};
        case TextRole::displayMedium:
            return {45, 400};
        case TextRole::displaySmall:
            return {36, 400};
        case TextRole::headlineLarge:
            return {32, 400};
        case TextRole::headlineMedium:
            return {28, 400};
        case TextRole::headlineSmall:
            return {24, 400};
        case TextRole::titleLarge:
            return {22, 400};
        case TextRole::titleMedium:
            return {16, 500};
        case TextRole::titleSmall:
            return {14, 500};
        case TextRole::bodyLarge:
            return {16, 400};
        case TextRole::bodyMedium:
            return {14, 400};
        case TextRole::bodySmall:
            return {12, 400};
        case TextRole::labelLarge:
            return {14, 500};
        case TextRole::labelMedium:
            return {12, 500};
        case TextRole::labelSmall:
            return {11, 500};
    }
    return {14, 400};
}

}  // namespace

const AppColorsExtension &AppTheme::appColors() const {
    const AppColorsExtension *colors = extension<AppColorsExtension>();
    Q_ASSERT_X(colors != nullptr, "AppTheme::appColors", "theme without AppColorsExtension");
    return colors != nullptr ? *colors : lightAppColorExtension();
}

QFont AppTheme::font(TextRole role, const QFont &base) {
    const TypeScale scale = scaleOf(role);
    QFont f = base;
    f.setPixelSize(scale.size);
    f.setWeight(static_cast<QFont::Weight>(scale.weight));
    return f;
}

QColor AppTheme::textColor(TextRole role) const {
    switch (role) {
        case TextRole::displayLarge:
        case TextRole::displayMedium:
        case TextRole::displaySmall:
        case TextRole::bodyLarge:
        case TextRole::bodyMedium:
        case TextRole::bodySmall:
            return bodyTextColor;
        default:
            return colorScheme.onSurface;
    }
}

const AppColorScheme &lightColorScheme() {
    static const AppColorScheme scheme = makeLightScheme();
    return scheme;
}

const AppColorScheme &darkColorScheme() {
    static const AppColorScheme scheme = makeDarkScheme();
    return scheme;
}

const QList<std::shared_ptr<const ThemeExtension>> &lightExtensions() {
    static const QList<std::shared_ptr<const ThemeExtension>> list{
        std::shared_ptr<const ThemeExtension>(&lightAppColorExtension(), [](const ThemeExtension *) {})};
    return list;
}

const QList<std::shared_ptr<const ThemeExtension>> &darkExtensions() {
    static const QList<std::shared_ptr<const ThemeExtension>> list{
        std::shared_ptr<const ThemeExtension>(&appColorExtension(), [](const ThemeExtension *) {})};
    return list;
}

const AppTheme &lightTheme() {
    static const AppTheme theme = makeLightTheme();
    return theme;
}

const AppTheme &darkTheme() {
    static const AppTheme theme = makeDarkTheme();
    return theme;
}
