/*
 * Draws and hit-tests equal-width tabs: one per icon plus a trailing backspace tab, all placed by
 * tabRect. setCurrent moves current_ and either sets the underline's position indicator_ directly
 * or animates it with slide_, whose value changes repaint the bar. Mouse releases emit tabChosen
 * or backspace, and tooltip events are answered per tab.
 */
#include "ui/emoji/emoji_category_bar.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "themes/material_icons.h"

EmojiCategoryBar::EmojiCategoryBar(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("emojiCategoryBar"));
    setFixedHeight(barHeight);
    setCursor(Qt::PointingHandCursor);
    slide_.setDuration(300);
    slide_.setEasingCurve(QEasingCurve::InOutCubic);
    connect(&slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        indicator_ = value.toReal();
        update();
    });
}

void EmojiCategoryBar::setTabs(const QStringList &iconNames, const QStringList &tooltips) {
    icons_ = iconNames;
    tooltips_ = tooltips;
    // Keeps the current tab in range for the new list: with 3 tabs a current 5 becomes 2, and with
    // none it becomes 0.
    current_ = std::clamp(current_, 0, std::max(0, int(icons_.size()) - 1));
    indicator_ = tabRect(current_).left();
    update();
}

// Integer division leaves a few pixels over, shared as margins on both sides. At width 400 with 8
// icons there are 9 tabs 44 px wide, left = (400 − 396) / 2 = 2, and tab 1 starts at 46.
QRect EmojiCategoryBar::tabRect(int index) const {
    const int tabs = int(icons_.size()) + 1;
    const int tabWidth = width() / std::max(1, tabs);
    const int left = (width() - tabWidth * tabs) / 2;
    return {left + index * tabWidth, 0, tabWidth, height()};
}

void EmojiCategoryBar::setCurrent(int index, bool animated) {
    // The backspace index count() is rejected, so it never becomes current.
    if (index < 0 || index >= count()) {
        return;
    }
    current_ = index;
    const qreal target = tabRect(index).left();
    slide_.stop();
    // A hidden bar moves the underline at once, because an animation would not be seen.
    if (animated && isVisible()) {
        slide_.setStartValue(indicator_);
        slide_.setEndValue(target);
        slide_.start();
    } else {
        indicator_ = target;
        update();
    }
}

void EmojiCategoryBar::setColors(const QColor &icon, const QColor &selected) {
    icon_ = icon;
    selected_ = selected;
    update();
}

int EmojiCategoryBar::tabAt(const QPoint &pos) const {
    for (int i = 0; i <= count(); ++i) {
        if (tabRect(i).contains(pos)) {
            return i;
        }
    }
    return -1;
}

void EmojiCategoryBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int iconSize = 22;
    for (int i = 0; i <= count(); ++i) {
        const QRect tab = tabRect(i);
        const QString name = i < count() ? icons_[i] : QStringLiteral("backspace");
        const QRectF iconRect(tab.center().x() - iconSize / 2.0 + 0.5, tab.center().y() - iconSize / 2.0 + 0.5,
                              iconSize, iconSize);
        MaterialIcons::paint(painter, iconRect, name, i == current_ ? selected_ : icon_);
    }
    // Outside an animation the underline snaps to the current tab on each paint, so it follows
    // resizes.
    if (count() > 0 && slide_.state() != QAbstractAnimation::Running) {
        indicator_ = tabRect(current_).left();
    }
    const QRect tab = tabRect(current_);
    // A 2 px line, inset 6 px on each side, 3 px above the bottom edge.
    painter.fillRect(QRectF(indicator_ + 6, height() - 3, tab.width() - 12, 2), selected_);
}

void EmojiCategoryBar::mouseReleaseEvent(QMouseEvent *event) {
    const int tab = tabAt(event->position().toPoint());
    // Only left-button releases over a tab count; the margins give -1.
    if (event->button() != Qt::LeftButton || tab < 0) {
        return;
    }
    // Backspace leaves the current tab unchanged.
    if (tab == count()) {
        Q_EMIT backspace();
        return;
    }
    setCurrent(tab);
    Q_EMIT tabChosen(tab);
}

bool EmojiCategoryBar::event(QEvent *event) {
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int tab = tabAt(help->pos());
        if (tab >= 0 && tab < tooltips_.size()) {
            // A tab without a tooltip entry hides the tooltip. Passing the tab's rectangle lets Qt
            // hide the tooltip once the cursor leaves that tab.
            QToolTip::showText(help->globalPos(), tooltips_[tab], this, tabRect(tab));
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QWidget::event(event);
}
