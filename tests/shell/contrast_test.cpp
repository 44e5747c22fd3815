// Every text, link and avatar colour the themes choose reads on what it is drawn on, in
// both themes, by the WCAG 2 contrast ratio.
#include <QList>

#include <gtest/gtest.h>

#include "themes/app_theme.h"
#include "themes/avatar_palette.h"
#include "themes/bubble_colors.h"
#include "themes/contrast.h"
#include "utils/color_utils.h"

namespace {

std::string hex(const QColor &colour) {
    return colour.name(QColor::HexArgb).toStdString();
}

TEST(Contrast, RatiosMatchTheReferenceValues) {
    EXPECT_NEAR(Contrast::ratio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(Contrast::ratio(Qt::white, Qt::white), 1.0, 1e-9);
    EXPECT_NEAR(Contrast::ratio(Qt::white, QColor(0x1E, 0x60, 0xE1)), 5.50, 0.01);
    EXPECT_NEAR(Contrast::ratio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);  // the AA threshold grey
    // A translucent foreground counts as painted over the background.
    EXPECT_EQ(Contrast::over(QColor(255, 255, 255, 128), Qt::black).red(), 128);
    EXPECT_NEAR(Contrast::ratio(QColor(0, 0, 0, 0), Qt::white), 1.0, 1e-9);
}

TEST(Contrast, AShadeKeepsTheHueAndMovesOnlyAsFarAsNeeded) {
    const QColor readable(0x0D, 0x47, 0xA1);
    EXPECT_EQ(Contrast::shadeFor(readable, Qt::white, Contrast::kBodyText), readable);

    const QColor lime = ColorUtils::fromHsl(90, 0.9, 0.6);
    const QColor onWhite = Contrast::shadeFor(lime, Qt::white, Contrast::kBodyText);
    const QColor onBlack = Contrast::shadeFor(QColor(0x1E, 0x60, 0xE1), Qt::black, 7.0);
    EXPECT_GE(Contrast::ratio(onWhite, Qt::white), Contrast::kBodyText);
    EXPECT_LT(Contrast::ratio(onWhite, Qt::white), Contrast::kBodyText + 0.3) << "darker than it needs to be";
    EXPECT_NEAR(onWhite.hslHueF() * 360, 90, 2);
    EXPECT_LT(onWhite.lightnessF(), lime.lightnessF());
    EXPECT_GE(Contrast::ratio(onBlack, Qt::black), 7.0);
    EXPECT_GT(onBlack.lightnessF(), QColor(0x1E, 0x60, 0xE1).lightnessF());
    // No shade reaches 21:1 on mid grey: the extreme on the better side (black) comes back.
    EXPECT_EQ(Contrast::shadeFor(lime, QColor(0x77, 0x77, 0x77), 21.0).rgba(), QColor(Qt::black).rgba());
}

struct ThemeCase {
    const char *name;
    const AppTheme &(*theme)();
    // The lightest and darkest colours of the chat background a bubble sits on.
    QList<QColor> chatBackground;
};

class ThemeContrast : public ::testing::TestWithParam<ThemeCase> {
protected:
    const AppTheme &theme() const { return GetParam().theme(); }
    const BubbleColors &bubble() const { return bubbleColors(theme().isDark()); }
    // What a bubble can be filled with: its two fills and a search hit's over any part of
    // the chat background.
    QList<QColor> bubbleFills() const {
        QList<QColor> fills{bubble().ownFill, bubble().otherFill};
        QColor hit = theme().colorScheme.tertiaryContainer();
        hit.setAlphaF(0.75f);
        for (const QColor &under : GetParam().chatBackground) {
            fills.append(Contrast::over(hit, under));
        }
        return fills;
    }
};

void PrintTo(const ThemeCase &value, std::ostream *out) {
    *out << value.name;
}

TEST_P(ThemeContrast, AppBarTitlePresenceAndIconsReadOnTheBar) {
    const QColor bar = theme().appBarBackground;
    EXPECT_GE(Contrast::ratio(theme().appBarTitleColor, bar), Contrast::kBodyText) << hex(theme().appBarTitleColor);
    EXPECT_GE(Contrast::ratio(theme().appBarSubtitleColor, bar), Contrast::kBodyText)
        << hex(theme().appBarSubtitleColor);
}

TEST_P(ThemeContrast, BubbleTextAndLinksReadOnEveryBubbleFill) {
    for (const QColor &fill : bubbleFills()) {
        SCOPED_TRACE(hex(fill));
        EXPECT_GE(Contrast::ratio(bubble().text, fill), Contrast::kBodyText);
        EXPECT_GE(Contrast::ratio(bubble().link, fill), Contrast::kBodyText);
    }
    // The search hit's border stands out from its fill.
    EXPECT_GE(Contrast::ratio(theme().colorScheme.tertiary, theme().colorScheme.tertiaryContainer()),
              Contrast::kGraphics);
    EXPECT_GE(Contrast::ratio(theme().colorScheme.onTertiaryContainer(), theme().colorScheme.tertiaryContainer()),
              Contrast::kBodyText);
}

// Every colour a name can be given: hue 0-359, saturation 0.60-0.99, lightness 0.45-0.64
// (corners and middle of the last two).
QList<QColor> nameColours() {
    QList<QColor> colours;
    for (int hue = 0; hue < 360; ++hue) {
        for (const double saturation : {0.60, 0.80, 0.99}) {
            for (const double lightness : {0.45, 0.55, 0.64}) {
                colours.append(ColorUtils::fromHsl(hue, saturation, lightness));
            }
        }
    }
    return colours;
}

TEST_P(ThemeContrast, EveryAvatarColourCarriesItsInitials) {
    const QColor dialog = theme().dialogBackground;
    const QColor circle = theme().colorScheme.primaryContainer;
    int failures = 0;
    for (const QColor &base : nameColours()) {
        const QColor solid = AvatarPalette::solidFill(base);
        const AvatarPalette::Tint tint = AvatarPalette::tinted(base, 0.2, dialog);
        const QColor icon = AvatarPalette::onBackground(base, circle, Contrast::kGraphics);
        const bool ok = Contrast::ratio(AvatarPalette::initials(), solid) >= Contrast::kBodyText &&
                        Contrast::ratio(tint.letters, Contrast::over(tint.fill, dialog)) >= Contrast::kBodyText &&
                        Contrast::ratio(icon, circle) >= Contrast::kGraphics;
        if (!ok && ++failures <= 5) {
            ADD_FAILURE() << "name colour " << hex(base) << ": fill " << hex(solid) << ", letters " << hex(tint.letters)
                          << ", icon " << hex(icon);
        }
    }
    EXPECT_EQ(failures, 0);
    // The fixed avatar colours of the message details: teal for clients, dark blue for agents.
    for (const QColor &fixed : {QColor(0x00, 0x96, 0x88), QColor(0x19, 0x76, 0xD2)}) {
        EXPECT_GE(Contrast::ratio(AvatarPalette::initials(), AvatarPalette::solidFill(fixed)), Contrast::kBodyText);
    }
    // The chats list: initials in `onAccent` on `accent`.
    EXPECT_GE(Contrast::ratio(theme().appColors().onAccent, theme().appColors().accent), Contrast::kBodyText);
}

INSTANTIATE_TEST_SUITE_P(
    Themes, ThemeContrast,
    ::testing::Values(
        ThemeCase{"light", &lightTheme, {QColor(0xEE, 0xF1, 0xF8), QColor(0xCD, 0xD3, 0xE0), QColor(0x87, 0x98, 0xBA)}},
        ThemeCase{"dark", &darkTheme, {QColor(0x03, 0x06, 0x0F), QColor(0x13, 0x1A, 0x2E), QColor(0x33, 0x40, 0x5F)}}),
    [](const ::testing::TestParamInfo<ThemeCase> &param) { return std::string(param.param.name); });

}  // namespace
