/*
 * Builds the left panel of the wide sign-in frame as one vertical column of child widgets, and
 * paints its background itself. The helpers make word-wrapped, translated plain-text labels in
 * white at chosen opacities, and feature rows made of an icon badge beside such a label. The
 * constructor stacks the logo, title, subtitle, feature rows and name between two stretches, and
 * paintEvent fills the gradient and the two translucent circles beneath them.
 */
#include "ui/auth/auth_hero_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include "localization/localizations.h"
#include "themes/app_theme.h"
#include "themes/material_icons.h"
#include "ui/common/app_logo.h"

namespace {

constexpr char32_t kFeatureIcon = 0xF636;

// Returns a style-sheet colour for white at the given alpha; for 0.14 the result is "rgba(255,
// 255, 255, 0.14)".
QString whiteAt(double opacity) {
    return QStringLiteral("rgba(255, 255, 255, %1)").arg(opacity);
}

// Plain-text format keeps translated strings from being read as rich text. The font starts from
// the theme's role and then takes the given weight. The text comes from bindText with the key, not
// from a literal, and the transparent background lets the painted gradient show through.
QLabel *heroText(QWidget *parent, const QString &key, TextRole role, int weight, const QString &colour) {
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = AppTheme::font(role, label->font());
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour));
    bindText(label, key);
    return label;
}

// A 30 by 30 rounded box with a check mark, then the feature's text.
QWidget *featureRow(QWidget *parent, const QString &key) {
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    auto *badge = new QLabel(row);
    badge->setFixedSize(30, 30);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 9px;").arg(whiteAt(0.14)));
    // The pixmap is rendered at the parent's device pixel ratio, so the icon stays sharp on
    // high-density screens.
    badge->setPixmap(
        MaterialIcons::pixmap(MaterialIcons::nameFor(kFeatureIcon), 18, Qt::white, parent->devicePixelRatioF()));
    layout->addWidget(badge);
    // Stretch factor 1 gives the label all the width left after the 30-wide badge and the 14
    // spacing.
    layout->addWidget(heroText(row, key, TextRole::bodyLarge, 500, whiteAt(0.9)), 1);
    return row;
}

}  // namespace

AuthHeroPanel::AuthHeroPanel(const QString &titleKey, const QString &subtitleKey, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("authHeroPanel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(56, 48, 56, 48);
    column->setSpacing(0);
    column->addWidget(new AppLogo(184, 52, true, nullptr, this), 0, Qt::AlignLeft);
    // This stretch and the one after the feature rows both have factor 1, so they share the spare
    // height equally and keep the text block centred between the logo at the top and the name at
    // the bottom.
    column->addStretch(1);

    QLabel *title = heroText(this, titleKey, TextRole::displaySmall, 700, QStringLiteral("white"));
    title->setObjectName(QStringLiteral("heroTitle"));
    column->addWidget(title);
    column->addSpacing(16);
    QLabel *subtitle = heroText(this, subtitleKey, TextRole::titleMedium, 400, whiteAt(0.75));
    subtitle->setObjectName(QStringLiteral("heroSubtitle"));
    subtitle->setMaximumWidth(420);
    column->addWidget(subtitle);
    column->addSpacing(40);
    // Each row is followed by 16 of spacing, so the last row also leaves a 16 gap before the lower
    // stretch.
    for (const char *key : {"authFeatureCalls", "authFeatureChat", "authFeatureSecure"}) {
        column->addWidget(featureRow(this, QString::fromLatin1(key)));
        column->addSpacing(16);
    }
    column->addStretch(1);
    QLabel *name = heroText(this, QStringLiteral("appName"), TextRole::labelLarge, 500, whiteAt(0.55));
    // Takes the font that heroText set, so the role and weight stay, and only adds 1.5 of absolute
    // letter spacing.
    QFont spaced = name->font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    name->setFont(spaced);
    column->addWidget(name);
}

void AuthHeroPanel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    // The gradient runs from corner to corner, so its angle follows the panel's aspect ratio.
    QLinearGradient gradient(area.topLeft(), area.bottomRight());
    gradient.setColorAt(0.0, QColor(0x0A, 0x0F, 0x1C));
    gradient.setColorAt(0.55, QColor(0x0B, 0x1C, 0x44));
    gradient.setColorAt(1.0, QColor(0x1E, 0x60, 0xE1));
    painter.fillRect(area, gradient);

    painter.setPen(Qt::NoPen);
    // 260 across, 80 above the top edge and 60 beyond the right one.
    painter.setBrush(QColor(255, 255, 255, qRound(255 * 0.06)));
    // For a panel 800 wide (right() is 799), the box starts at x = 799 + 60 − 260 = 599 and y =
    // −80; whatever lies outside the widget is clipped away. Its alpha is qRound(15.3) = 15.
    painter.drawEllipse(QRectF(area.right() + 60 - 260, area.top() - 80, 260, 260));
    // 300 across, 70 beyond the left edge and 90 below the bottom one.
    painter.setBrush(QColor(255, 255, 255, qRound(255 * 0.05)));
    // The box's top is 210 above the bottom edge: for a height of 600 (bottom() is 599) it spans y
    // 389 to 689, and its left 70 columns fall outside the panel.
    painter.drawEllipse(QRectF(area.left() - 70, area.bottom() + 90 - 300, 300, 300));
}
