#include "themes/theme_manager.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

#include "globals/vars.h"

namespace {

QString css(const QColor &c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QColor withAlpha(QColor c, qreal alpha) {
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

QString borderCss(const OutlineBorder &border) {
    if (!border.side || border.width <= 0) {
        return QStringLiteral("border: 1px solid transparent;");
    }
    return QStringLiteral("border: %1px solid %2;").arg(qMax(1, qRound(border.width))).arg(css(*border.side));
}

// Padding that keeps the text in place when the border grows on focus.
QString paddingCss(const InputDecorationSpec &in, const OutlineBorder &border) {
    const int width = border.side && border.width > 0 ? qMax(1, qRound(border.width)) : 1;
    const int shrink = width - 1;
    return QStringLiteral("padding: %1px %2px;")
        .arg(qMax(0, in.contentPaddingVertical - shrink))
        .arg(qMax(0, in.contentPaddingHorizontal - shrink));
}

}  // namespace

ThemeManager &ThemeManager::instance() {
    return Vars::themeManager();
}

ThemeMode ThemeManager::modeFor(std::optional<bool> isDarkMode) {
    if (!isDarkMode) {
        return ThemeMode::system;
    }
    return *isDarkMode ? ThemeMode::dark : ThemeMode::light;
}

void ThemeManager::setThemeMode(ThemeMode mode) {
    update(mode, platform_);
}

void ThemeManager::setPlatformBrightness(Brightness brightness) {
    update(mode_, brightness);
}

void ThemeManager::update(ThemeMode mode, Brightness platform) {
    const Brightness before = brightness();
    mode_ = mode;
    platform_ = platform;
    if (brightness() != before) {
        if (qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr) {
            apply();
        }
        Q_EMIT themeChanged();
    }
}

Brightness ThemeManager::brightness() const {
    switch (mode_) {
        case ThemeMode::light:
            return Brightness::light;
        case ThemeMode::dark:
            return Brightness::dark;
        case ThemeMode::system:
            break;
    }
    return platform_;
}

const AppTheme &ThemeManager::theme() const {
    return brightness() == Brightness::dark ? darkTheme() : lightTheme();
}

void ThemeManager::apply() {
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (app == nullptr) {
        return;
    }
    // Fusion draws from the palette everywhere, so both themes look the same on every desktop.
    if (QApplication::style() == nullptr ||
        QApplication::style()->name().compare(QStringLiteral("fusion"), Qt::CaseInsensitive) != 0) {
        if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
            QApplication::setStyle(fusion);
        }
    }
    const AppTheme &active = theme();
    QApplication::setPalette(paletteFor(active));
    static const QString lightSheet = styleSheetFor(lightTheme());
    static const QString darkSheet = styleSheetFor(darkTheme());
    app->setStyleSheet(active.isDark() ? darkSheet : lightSheet);
}

QPalette ThemeManager::paletteFor(const AppTheme &theme) {
    const AppColorsExtension &colors = theme.appColors();
    const AppColorScheme &scheme = theme.colorScheme;
    QPalette p;
    const auto setAll = [&p](QPalette::ColorRole role, const QColor &color) {
        p.setColor(QPalette::Active, role, color);
        p.setColor(QPalette::Inactive, role, color);
        p.setColor(QPalette::Disabled, role, color);
    };
    setAll(QPalette::Window, theme.scaffoldBackground);
    setAll(QPalette::WindowText, colors.textPrimary);
    setAll(QPalette::Base, scheme.surface);
    setAll(QPalette::AlternateBase, colors.pageBackground);
    setAll(QPalette::Text, colors.textPrimary);
    setAll(QPalette::PlaceholderText, colors.textMuted);
    setAll(QPalette::Button, scheme.surface);
    setAll(QPalette::ButtonText, colors.textPrimary);
    setAll(QPalette::BrightText, scheme.error);
    setAll(QPalette::Highlight, theme.primaryColor);
    setAll(QPalette::HighlightedText, argb(0xFFFFFFFF));
    setAll(QPalette::Link, colors.accent);
    setAll(QPalette::LinkVisited, colors.accent);
    setAll(QPalette::ToolTipBase, scheme.inverseSurface);
    setAll(QPalette::ToolTipText, scheme.onInverseSurface);
    setAll(QPalette::Light, colors.surface.lighter(120));
    setAll(QPalette::Midlight, colors.divider.lighter(110));
    setAll(QPalette::Mid, colors.divider);
    setAll(QPalette::Dark, colors.divider.darker(130));
    setAll(QPalette::Shadow, argb(0xFF000000));
    const QColor disabled = withAlpha(scheme.onSurface, 0.38);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    p.setColor(QPalette::Disabled, QPalette::Text, disabled);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
    p.setColor(QPalette::Disabled, QPalette::Highlight, withAlpha(scheme.onSurface, 0.12));
    return p;
}

QString ThemeManager::styleSheetFor(const AppTheme &theme) {
    const AppColorsExtension &colors = theme.appColors();
    const AppColorScheme &scheme = theme.colorScheme;
    const InputDecorationSpec &in = theme.input;
    const QColor disabledFill = withAlpha(scheme.onSurface, 0.12);
    const QColor disabledText = withAlpha(scheme.onSurface, 0.38);
    QString s;
    s += QStringLiteral("QDialog, QMessageBox { background-color: %1; }\n").arg(css(theme.dialogBackground));
    s += QStringLiteral("QDialog QLabel, QMessageBox QLabel { color: %1; }\n").arg(css(theme.dialogContentColor));

    s += QStringLiteral(
             "QPushButton { background-color: %1; color: %2; border: none; border-radius: %3px;"
             " padding: 8px 16px; min-height: 24px; }\n")
             .arg(css(theme.elevatedButtonBackground), css(theme.elevatedButtonForeground))
             .arg(theme.elevatedButtonRadius);
    s += QStringLiteral("QPushButton:hover { background-color: %1; }\n")
             .arg(css(theme.elevatedButtonBackground.lighter(110)));
    s += QStringLiteral("QPushButton:pressed { background-color: %1; }\n")
             .arg(css(theme.elevatedButtonBackground.darker(110)));
    s += QStringLiteral("QPushButton:disabled { background-color: %1; color: %2; }\n")
             .arg(css(disabledFill), css(disabledText));
    s += QStringLiteral(
             "QPushButton[variant=\"text\"] { background-color: transparent; color: %1; font-size: %2px;"
             " padding: 8px 12px; }\n")
             .arg(css(theme.textButtonForeground))
             .arg(theme.textButtonTextSize);
    s += QStringLiteral("QPushButton[variant=\"text\"]:hover { background-color: %1; }\n")
             .arg(css(withAlpha(theme.textButtonForeground, 0.08)));
    s += QStringLiteral("QPushButton[variant=\"text\"]:disabled { background-color: transparent; color: %1; }\n")
             .arg(css(disabledText));
    s += QStringLiteral(
             "QPushButton[variant=\"outlined\"] { background-color: transparent; color: %1;"
             " border: 1px solid %2; }\n")
             .arg(css(scheme.primary), css(withAlpha(scheme.outline(), 0.3)));
    s += QStringLiteral("QPushButton[variant=\"outlined\"]:hover { background-color: %1; }\n")
             .arg(css(withAlpha(scheme.primary, 0.08)));
    s += QStringLiteral("QPushButton[variant=\"tonal\"] { background-color: %1; color: %2; }\n")
             .arg(css(withAlpha(scheme.primary, 0.16)), css(colors.textPrimary));
    s += QStringLiteral("QPushButton[variant=\"danger\"] { background-color: %1; color: %2; }\n")
             .arg(css(scheme.error), css(scheme.onError));
    s += QStringLiteral("QPushButton[variant=\"danger\"]:disabled { background-color: %1; color: %2; }\n")
             .arg(css(disabledFill), css(disabledText));

    s += QStringLiteral(
             "QToolButton { background-color: transparent; border: none; border-radius: 6px; padding: 4px;"
             " color: %1; }\n")
             .arg(css(theme.iconButtonForeground.value_or(colors.textPrimary)));
    s += QStringLiteral("QToolButton:hover { background-color: %1; }\n").arg(css(withAlpha(colors.textPrimary, 0.08)));

    const QString fields = QStringLiteral("QLineEdit, QTextEdit, QPlainTextEdit");
    s += QStringLiteral(
             "%1 { background-color: %2; color: %3; %4 border-radius: %5px; %6 selection-background-color: %7; }\n")
             .arg(fields, in.filled ? css(in.fillColor) : QStringLiteral("transparent"), css(colors.textPrimary),
                  borderCss(in.enabledBorder))
             .arg(qRound(in.enabledBorder.radius))
             .arg(paddingCss(in, in.enabledBorder), css(theme.primaryColor));
    s += QStringLiteral("QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus { %1 border-radius: %2px; %3 }\n")
             .arg(borderCss(in.focusedBorder))
             .arg(qRound(in.focusedBorder.radius))
             .arg(paddingCss(in, in.focusedBorder));
    s += QStringLiteral(
             "QLineEdit[error=\"true\"], QTextEdit[error=\"true\"], QPlainTextEdit[error=\"true\"] { %1 %2 }\n")
             .arg(borderCss(in.errorBorder), paddingCss(in, in.errorBorder));
    s += QStringLiteral(
             "QLineEdit[error=\"true\"]:focus, QTextEdit[error=\"true\"]:focus, "
             "QPlainTextEdit[error=\"true\"]:focus { %1 %2 }\n")
             .arg(borderCss(in.focusedErrorBorder), paddingCss(in, in.focusedErrorBorder));
    s += QStringLiteral("QLineEdit:disabled { color: %1; }\n").arg(css(disabledText));

    s += QStringLiteral("QComboBox { color: %1; }\n").arg(css(theme.dropdownTextColor));
    s +=
        QStringLiteral(
            "QComboBox QAbstractItemView { background-color: %1; color: %2; selection-background-color: %3;"
            " selection-color: %2; }\n")
            .arg(css(theme.dropdownMenuBackground), css(theme.dropdownTextColor), css(withAlpha(scheme.primary, 0.12)));
    s += QStringLiteral("QMenu { background-color: %1; color: %2; border: 1px solid %3; padding: 4px 0px; }\n")
             .arg(css(theme.dropdownMenuBackground), css(theme.dropdownTextColor), css(colors.divider));
    s += QStringLiteral("QMenu::item { padding: 8px 16px; }\n");
    s += QStringLiteral("QMenu::item:selected { background-color: %1; }\n").arg(css(withAlpha(scheme.primary, 0.12)));
    s +=
        QStringLiteral("QMenu::separator { height: 1px; background: %1; margin: 4px 0px; }\n").arg(css(colors.divider));
    s += QStringLiteral("QToolTip { background-color: %1; color: %2; border: none; padding: 4px 8px; }\n")
             .arg(css(scheme.inverseSurface), css(scheme.onInverseSurface));
    return s;
}

const AppTheme &currentTheme(const QWidget *context) {
    Q_UNUSED(context);
    return ThemeManager::instance().theme();
}

const AppColorsExtension &appColors(const QWidget *context) {
    return currentTheme(context).appColors();
}
