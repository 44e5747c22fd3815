#pragma once

#include <QObject>
#include <QPalette>
#include <QString>

#include <optional>

#include "themes/app_theme.h"

class QWidget;

enum class ThemeMode { system, light, dark };

// Chooses between the two prepared themes and puts the active one into the Qt palette
// and the application style sheet. Switching swaps which theme is active; nothing is
// rebuilt.
//
// Widgets pick their look through properties the style sheet knows:
//   QPushButton: filled in the primary colour (elevated); property "variant" = "text",
//                "outlined", "tonal" or "danger" for the other kinds.
//   QLineEdit / QTextEdit / QPlainTextEdit: outlined fields; property "error" = true
//                draws the error border.
class ThemeManager : public QObject {
    Q_OBJECT
public:
    static ThemeManager &instance();

    // The configured choice: absent follows the system, true dark, false light.
    static ThemeMode modeFor(std::optional<bool> isDarkMode);

    void setThemeMode(ThemeMode mode);
    ThemeMode themeMode() const { return mode_; }
    // What the desktop reports (its colour-scheme preference); used in system mode.
    void setPlatformBrightness(Brightness brightness);
    Brightness platformBrightness() const { return platform_; }

    Brightness brightness() const;
    const AppTheme &theme() const;

    // Installs the active theme into the running QApplication (style, palette, sheet).
    void apply();

    static QPalette paletteFor(const AppTheme &theme);
    static QString styleSheetFor(const AppTheme &theme);

Q_SIGNALS:
    void themeChanged();

private:
    friend class Vars;  // the registry owns the one instance
    using QObject::QObject;
    void update(ThemeMode mode, Brightness platform);

    ThemeMode mode_ = ThemeMode::system;
    Brightness platform_ = Brightness::light;
};

// The active theme as seen from a widget (the application has one theme at a time).
const AppTheme &currentTheme(const QWidget *context = nullptr);
// The application colours of the active theme.
const AppColorsExtension &appColors(const QWidget *context = nullptr);
