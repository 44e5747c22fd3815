#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTextLayout>

#include <gtest/gtest.h>

#include "themes/app_colors.h"
#include "themes/app_theme.h"
#include "themes/material_icons.h"
#include "themes/theme_manager.h"
#include "utils/color_utils.h"

namespace {

QString q(const char *text) {
    return QString::fromUtf8(text);
}

// The 18 slots, in declared order: name, light, dark (0xAARRGGBB).
struct SlotCase {
    const char *name;
    QRgb light;
    QRgb dark;
};
const SlotCase kSlots[] = {
    {"onboardingBackground", 0xFF0A0F1C, 0xFF09183A},
    {"onboardingForeground", 0xFFFFFFFF, 0xFFFFFFFF},
    {"pageBackground", 0xFFF3F5FC, 0xFF040B1B},
    {"textPrimary", 0xFF040B1B, 0xFFFFFFFF},
    {"textSecondary", 0x8A000000, 0x8AFFFFFF},
    {"surface", 0xFFFFFFFF, 0xFF09183A},
    {"iconActive", 0xFF1E60E1, 0xFFFFFFFF},
    {"greenSurface", 0xFFD9FDD3, 0xFF144D37},
    {"contrastForeground", 0xFF000000, 0xFFFFFFFF},
    {"neutralSurface", 0xFFFFFFFF, 0xFF242626},
    {"contrastForegroundAlt", 0xFF000000, 0xFFFFFFFF},
    {"accent", 0xFF1E60E1, 0xFF1E60E1},
    {"textMuted", 0xFF707070, 0xB3FFFFFF},
    {"onboardingCard", 0xFFFFFFFF, 0xFF09183A},
    {"divider", 0xFFC9CCD4, 0xFF4A4D52},
    {"dialogBackground", 0xFFFFFFFF, 0xFF09183A},
    {"dialogText", 0xFF040B1B, 0xFFFFFFFF},
    {"onAccent", 0xFFFFFFFF, 0xFFFFFFFF},
};

TEST(AppColors, SlotsOfBothThemes) {
    const auto &slots = AppColorsExtension::colorSlots();
    ASSERT_EQ(std::size(kSlots), slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
        EXPECT_STREQ(slots[i].name, kSlots[i].name);
        EXPECT_EQ((lightAppColorExtension().*slots[i].member).rgba(), kSlots[i].light) << kSlots[i].name;
        EXPECT_EQ((appColorExtension().*slots[i].member).rgba(), kSlots[i].dark) << kSlots[i].name;
    }
    EXPECT_EQ(primaryColor.rgba(), 0xFF1E60E1U);
    EXPECT_EQ(darkPrimaryColor.rgba(), 0xFF3470E4U);
}

class OtherExtension : public ThemeExtension {
public:
    std::shared_ptr<const ThemeExtension> lerpExtension(const ThemeExtension *, double) const override {
        return std::make_shared<OtherExtension>();
    }
};

TEST(AppColors, LerpBlendsEverySlot) {
    const AppColorsExtension &light = lightAppColorExtension();
    const AppColorsExtension &dark = appColorExtension();
    const OtherExtension other;
    EXPECT_EQ(light.lerp(&other, 0.5), light);
    EXPECT_EQ(light.lerp(nullptr, 0.5), light);
    EXPECT_EQ(light.lerp(&dark, 0.0), light);
    EXPECT_EQ(light.lerp(&dark, 1.0), dark);
    const AppColorsExtension half = light.lerp(&dark, 0.5);
    // pageBackground #F3F5FC -> #040B1B; textSecondary alpha 0x8A on both, black -> white.
    EXPECT_NEAR(half.pageBackground.redF(), (0xF3 + 0x04) / 2.0 / 255.0, 1e-3);
    EXPECT_NEAR(half.pageBackground.blueF(), (0xFC + 0x1B) / 2.0 / 255.0, 1e-3);
    EXPECT_NEAR(half.textSecondary.alphaF(), 0x8A / 255.0, 1e-3);
    EXPECT_NEAR(half.textSecondary.greenF(), 0.5, 1e-3);
    EXPECT_EQ(light.copyWith({.accent = QColor(Qt::red)}).accent, QColor(Qt::red));
    EXPECT_EQ(light.copyWith({}), light);
}

TEST(Themes, CompositionOfBothThemes) {
    const AppTheme &light = lightTheme();
    const AppTheme &dark = darkTheme();
    EXPECT_EQ(&light, &lightTheme());  // built once
    EXPECT_EQ(light.primaryColor.rgba(), 0xFF1E60E1U);
    EXPECT_EQ(dark.primaryColor.rgba(), 0xFF3470E4U);
    EXPECT_EQ(light.scaffoldBackground.rgba(), 0xFFF3F5FCU);
    EXPECT_EQ(dark.scaffoldBackground.rgba(), 0xFF040B1BU);
    // In the dark theme links and text buttons keep the brand blue; input icons use the dark primary.
    EXPECT_EQ(dark.textButtonForeground.rgba(), 0xFF1E60E1U);
    EXPECT_EQ(dark.appColors().accent.rgba(), 0xFF1E60E1U);
    EXPECT_EQ(dark.input.iconColor.rgba(), 0xFF3470E4U);
    EXPECT_EQ(light.input.iconColor.rgba(), 0xFF1E60E1U);
    EXPECT_EQ(light.snackBarBackground.rgba(), 0xFF1E1E2EU);
    EXPECT_EQ(dark.snackBarBackground.rgba(), 0xFF2A2A3EU);
    EXPECT_EQ(dark.bottomNavBackground.rgba(), 0xFF09183AU);
    EXPECT_EQ(light.colorScheme.onSecondary.rgba(), 0x61000000U);
    EXPECT_EQ(dark.colorScheme.secondary.rgba(), 0xFF69F0AEU);
    EXPECT_EQ(dark.input.focusedErrorBorder.side->rgba(), 0xFFF44336U);
    EXPECT_EQ(light.extension<AppColorsExtension>(), &lightAppColorExtension());
    EXPECT_EQ(dark.extension<AppColorsExtension>(), &appColorExtension());
    // Unset roles fall back to the set ones.
    EXPECT_EQ(light.colorScheme.surfaceContainerHighest(), light.colorScheme.surface);
    EXPECT_EQ(dark.colorScheme.outline(), dark.colorScheme.onSurface);
}

TEST(ThemeManager, ModeChoosesThePreparedThemeAndFeedsThePalette) {
    ThemeManager &manager = ThemeManager::instance();
    QSignalSpy changed(&manager, &ThemeManager::themeChanged);
    manager.setPlatformBrightness(Brightness::light);
    manager.setThemeMode(ThemeManager::modeFor(std::nullopt));
    EXPECT_EQ(&manager.theme(), &lightTheme());
    manager.setPlatformBrightness(Brightness::dark);  // system mode follows the desktop
    EXPECT_EQ(&manager.theme(), &darkTheme());
    manager.setThemeMode(ThemeManager::modeFor(false));
    EXPECT_EQ(&manager.theme(), &lightTheme());
    manager.setPlatformBrightness(Brightness::light);  // an explicit choice ignores the desktop
    EXPECT_EQ(changed.count(), 2);
    manager.setThemeMode(ThemeManager::modeFor(true));
    EXPECT_EQ(appColors().pageBackground.rgba(), 0xFF040B1BU);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window).rgba(), 0xFF040B1BU);
    EXPECT_EQ(QApplication::palette().color(QPalette::Link).rgba(), 0xFF1E60E1U);
    EXPECT_TRUE(qApp->styleSheet().contains(q("QPushButton[variant=\"text\"]")));
    manager.setThemeMode(ThemeMode::light);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window).rgba(), 0xFFF3F5FCU);
    QLineEdit field;  // the style sheet parses for the widgets it names
    field.setProperty("error", true);
    field.ensurePolished();
}

TEST(ColorUtils, NameColoursAreStable) {
    struct Case {
        QString name;
        QRgb expected;
    };
    const Case cases[] = {{QString(), 0xFFF0F330}, {q("abc"), 0xFF431DED}};
    for (const Case &c : cases) {
        EXPECT_EQ(ColorUtils::colorFromUsername(c.name).rgba(), c.expected) << c.name.toStdString();
    }
    // Supplementary characters hash as their two surrogate units; the result is opaque and stable.
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    ASSERT_EQ(emoji.size(), 2);
    EXPECT_EQ(ColorUtils::colorFromUsername(emoji), ColorUtils::colorFromUsername(emoji));
    EXPECT_EQ(ColorUtils::colorFromUsername(emoji).alpha(), 255);
    EXPECT_NE(ColorUtils::colorFromUsername(emoji), ColorUtils::colorFromUsername(emoji.left(1)));
}

TEST(ColorUtils, SectorBoundariesBelongToTheNextSector) {
    // Full saturation, half lightness: c = 1, x depends on the hue, m = 0.
    const QPair<double, QRgb> cases[] = {
        {0, 0xFFFF0000},   {30, 0xFFFF8000},  {60, 0xFFFFFF00},  {120, 0xFF00FF00},
        {180, 0xFF00FFFF}, {240, 0xFF0000FF}, {300, 0xFFFF00FF}, {359, 0xFFFF0004},
    };
    for (const auto &[hue, rgb] : cases) {
        EXPECT_EQ(ColorUtils::fromHsl(hue, 1.0, 0.5).rgba(), rgb) << hue;
    }
    // At exactly 60 the second sector (x, c, 0) applies: x = c there, so both give yellow;
    // at 120 the third (0, c, x) with x = 0.
    EXPECT_EQ(ColorUtils::fromHsl(61, 0.89, 0.57).rgba(), 0xFFF0F330U);
}

TEST(MaterialIcons, EveryTableNameIsAGlyphOfTheFont) {
    ASSERT_TRUE(MaterialIcons::ensureFontLoaded());
    const QFont font = MaterialIcons::font(24);
    for (const MaterialIcons::Entry &entry : MaterialIcons::table()) {
        QTextLayout layout(QString::fromLatin1(entry.name), font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        ASSERT_EQ(runs.size(), 1) << entry.name;
        EXPECT_EQ(runs.first().glyphIndexes().size(), 1) << entry.name;  // one ligature glyph
    }
    EXPECT_EQ(MaterialIcons::nameFor(0xF36E), q("settings"));
    EXPECT_EQ(MaterialIcons::nameFor(0xE57F), q("settings"));
    EXPECT_TRUE(MaterialIcons::nameFor(0x1234).isEmpty());
    EXPECT_TRUE(MaterialIcons::mirrorsInRtl(0xE15F));
    EXPECT_FALSE(MaterialIcons::icon(0xE126, Qt::green).isNull());
}

TEST(MaterialIcons, PaintsSomethingForAKnownIcon) {
    const QImage image = MaterialIcons::pixmap(q("call"), 24, Qt::black).toImage();
    int inked = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            inked += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        }
    }
    EXPECT_GT(inked, 20);
}

}  // namespace
