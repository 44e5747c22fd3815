/*
 * Builds the settings screen's widgets: section labels, cards that stack rows with dividers
 * between them, clickable rows with a leading icon and localized text, and a trailing chevron. A
 * card's addRow puts a divider before every row but the first, so the divider logic depends on
 * rows entering the card through it. Rows paint nothing but their hover or focus highlight, while
 * cards paint their own rounded fill and edge. Colours are read from the widget's theme when each
 * widget is built or painted, and texts follow their localization keys through bindText.
 */
#include "ui/settings/settings_rows.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "localization/localizations.h"
#include "themes/material_icons.h"
#include "themes/theme_manager.h"

namespace {

// Returns a copy whose alpha is replaced by `alpha` (0 to 1), not multiplied; the colour comes in
// by value, so the caller's colour is left unchanged.
QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(alpha);
    return color;
}

// The leading icon of a row. With a chip colour it is a 40 x 40 rounded chip holding a 22-pixel
// icon; without one it is a bare 24 x 24 box holding a 24-pixel icon.
class IconChip : public QWidget {
public:
    IconChip(char32_t icon, QColor iconColor, std::optional<QColor> chip, QWidget *parent)
        : QWidget(parent), icon_(icon), iconColor_(std::move(iconColor)), chip_(std::move(chip)) {
        setFixedSize(chip_ ? QSize(40, 40) : QSize(24, 24));
        // Mouse events pass through to the row underneath, so a press on the icon still reaches
        // SettingsRow's release handler and emits clicked.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (chip_) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), 10, 10);
            painter.fillPath(shape, *chip_);
        }
        const int size = chip_ ? 22 : 24;
        // The icon is centred in the widget: in the chip form there are (40 - 22) / 2 = 9 pixels
        // on each side, and the bare form has no margin.
        const QRectF box((width() - size) / 2.0, (height() - size) / 2.0, size, size);
        painter.drawPixmap(box.toRect(), MaterialIcons::icon(icon_, iconColor_, size).pixmap(size, size));
    }

private:
    char32_t icon_;
    QColor iconColor_;
    std::optional<QColor> chip_;
};

}  // namespace

// The label is owned by parent and its text follows the localization key. The font is 12 px,
// demi-bold and upper case, with 1.1 px of absolute letter spacing. There are 4 px of padding at
// each side and verticalPadding above and below.
QLabel *settingsSectionLabel(const QString &key, int verticalPadding, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setObjectName(QStringLiteral("sectionLabel"));
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.1);
    font.setCapitalization(QFont::AllUppercase);
    font.setPixelSize(12);
    label->setFont(font);
    label->setContentsMargins(4, verticalPadding, 4, verticalPadding);
    // The colour is written as #AARRGGBB so that the 55 % alpha survives into the style sheet.
    label->setStyleSheet(
        QStringLiteral("color: %1;").arg(withAlpha(appColors(parent).textPrimary, 0.55).name(QColor::HexArgb)));
    bindText(label, key);
    return label;
}

// The row layout has 4 px of top and bottom margin and no spacing, so rows and dividers touch.
// dividerIndentEnd is how far a divider stops short of the trailing edge.
SettingsCard::SettingsCard(int radius, qreal fillOpacity, int dividerIndentEnd, QWidget *parent)
    : QFrame(parent), radius_(radius), fillOpacity_(fillOpacity), dividerIndentEnd_(dividerIndentEnd) {
    setObjectName(QStringLiteral("settingsCard"));
    rows_ = new QVBoxLayout(this);
    rows_->setContentsMargins(0, 4, 0, 4);
    rows_->setSpacing(0);
}

void SettingsCard::addRow(QWidget *row) {
    // The first row goes in alone. Each later row is first preceded by a 1 px divider in the
    // divider colour at 40 %, inset 16 px from the start.
    if (rows_->count() > 0) {
        auto *divider = new QFrame(this);
        divider->setObjectName(QStringLiteral("settingsDivider"));
        divider->setFixedHeight(1);
        divider->setStyleSheet(
            QStringLiteral("background-color: %1;").arg(withAlpha(appColors(this).divider, 0.4).name(QColor::HexArgb)));
        // The divider sits in its own horizontal layout so that the layout's margins can indent
        // it.
        auto *line = new QHBoxLayout();
        line->setContentsMargins(16, 0, dividerIndentEnd_, 0);
        line->addWidget(divider);
        rows_->addLayout(line);
    }
    rows_->addWidget(row);
}

void SettingsCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The rectangle is shrunk by half a pixel on every side so the 1 px edge falls on whole pixels
    // and is not clipped at the widget's border.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
    const AppTheme &theme = currentTheme(this);
    QColor fill = theme.colorScheme.surfaceContainerHighest();
    // A light surface on a light page needs an edge to read as a card.
    painter.fillPath(shape, withAlpha(fill, fillOpacity_));
    painter.setPen(QPen(withAlpha(appColors(this).divider, 0.5), 1));
    painter.drawPath(shape);
}

// The row takes keyboard focus and hover events so that paintEvent can highlight it, and so that
// keyPressEvent can click it.
SettingsRow::SettingsRow(const Look &look, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("settingsRow"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    const AppColorsExtension &colors = appColors(this);

    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(16, 12, 16, 12);
    // The gap between the icon and the text is 14 px beside a chip and 16 px beside a bare icon.
    row_->setSpacing(look.chipColor ? 14 : 16);
    row_->addWidget(new IconChip(look.icon, look.iconColor, look.chipColor, this), 0, Qt::AlignVCenter);

    text_ = new QVBoxLayout();
    text_->setSpacing(2);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("rowTitle"));
    QFont font = title_->font();
    font.setPixelSize(15);
    // Only the page form, the one with a chip, has a demi-bold title.
    if (look.chipColor) {
        font.setWeight(QFont::DemiBold);
    }
    title_->setFont(font);
    // titleColor, when set, replaces the theme's primary text colour. name() writes #RRGGBB, so
    // only its RGB part is used.
    title_->setStyleSheet(QStringLiteral("color: %1;").arg(look.titleColor.value_or(colors.textPrimary).name()));
    bindText(title_, look.titleKey);
    text_->addWidget(title_);
    // The subtitle is added only for a non-empty key. It wraps, and is 13 px in primary text
    // colour at 60 %.
    if (!look.subtitleKey.isEmpty()) {
        auto *subtitle = new QLabel(this);
        subtitle->setObjectName(QStringLiteral("rowSubtitle"));
        subtitle->setWordWrap(true);
        QFont small = subtitle->font();
        small.setPixelSize(13);
        subtitle->setFont(small);
        subtitle->setStyleSheet(
            QStringLiteral("color: %1;").arg(withAlpha(colors.textPrimary, 0.6).name(QColor::HexArgb)));
        bindText(subtitle, look.subtitleKey);
        text_->addWidget(subtitle);
    }
    // A stretch of 1 on the text column pushes every trailing widget added later to the end of the
    // row.
    row_->addLayout(text_, 1);
}

// The widget is reparented to the row and placed after the text column and after any earlier
// trailing widgets, centred vertically.
void SettingsRow::addTrailing(QWidget *widget) {
    widget->setParent(this);
    row_->addWidget(widget, 0, Qt::AlignVCenter);
}

// The widget goes at the bottom of the text column, under the title and under the subtitle if
// there is one.
void SettingsRow::addBelowTitle(QWidget *widget) {
    widget->setParent(this);
    text_->addWidget(widget);
}

void SettingsRow::mouseReleaseEvent(QMouseEvent *event) {
    // clicked fires only for a left-button release inside the row, so a press dragged off the row
    // before release does nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT clicked();
    }
}

void SettingsRow::keyPressEvent(QKeyEvent *event) {
    // Return, keypad Enter and Space each emit clicked and consume the key. All other keys fall
    // through to QWidget's handler.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        Q_EMIT clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsRow::enterEvent(QEnterEvent *event) {
    hovered_ = true;
    update();
    QWidget::enterEvent(event);
}

void SettingsRow::leaveEvent(QEvent *event) {
    hovered_ = false;
    update();
    QWidget::leaveEvent(event);
}

void SettingsRow::paintEvent(QPaintEvent *) {
    // Nothing is painted unless the row is hovered or focused.
    if (!hovered_ && !hasFocus()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The highlight is inset 4 px horizontally and 2 px vertically with a radius of 8. Focus gives
    // 8 % primary text colour and hover alone gives 5 %; focus wins when both hold.
    shape.addRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -2), 8, 8);
    painter.fillPath(shape, withAlpha(appColors(this).textPrimary, hasFocus() ? 0.08 : 0.05));
}

QWidget *settingsChevron(QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setObjectName(QStringLiteral("chevron"));
    // The parent's layout direction is passed to the icon so the chevron mirrors in right-to-left
    // layouts. Without a parent it is drawn left to right.
    const Qt::LayoutDirection direction = parent != nullptr ? parent->layoutDirection() : Qt::LeftToRight;
    label->setPixmap(
        MaterialIcons::icon(char32_t(0xE15F), appColors(parent).textSecondary, 22, direction).pixmap(22, 22));
    // Clicks on the chevron go through to the row that holds it.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}
