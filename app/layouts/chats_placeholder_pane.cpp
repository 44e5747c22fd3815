/*
 * Builds a centred empty state: an icon, a bold title and a wrapped hint, with equal stretches
 * above and below that keep the group in the middle of the pane. One restyle closure takes the
 * colours from the current theme and runs again on each theme change. paintEvent fills the page
 * background itself.
 */
#include "layouts/chats_placeholder_pane.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "localization/localizations.h"
#include "themes/material_icons.h"
#include "themes/theme_manager.h"
#include "ui/common/layout_paint.h"

ChatsPlaceholderPane::ChatsPlaceholderPane(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chatsPlaceholder"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(0);
    column->addStretch(1);

    auto *icon = new QLabel(this);
    icon->setFixedSize(56, 56);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(16);

    auto *title = new QLabel(this);
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    // The title comes from the localization key through bindText, not from a fixed string.
    bindText(title, QStringLiteral("chats"));
    column->addWidget(title, 0, Qt::AlignHCenter);
    column->addSpacing(8);

    auto *hint = new QLabel(this);
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignHCenter);
    QFont hintFont = hint->font();
    hintFont.setPixelSize(14);
    hint->setFont(hintFont);
    bindText(hint, QStringLiteral("selectConversationToMessage"));
    column->addWidget(hint);
    column->addStretch(1);

    // The labels are captured by raw pointer. They are children of this pane, and the connection's
    // context is this, so they outlive every call of the closure.
    const auto restyle = [this, icon, title, hint] {
        const AppColorsExtension &colours = appColors(this);
        icon->setPixmap(
            MaterialIcons::icon(0xE155, LayoutPaint::withOpacity(colours.textSecondary, 0.6), 56).pixmap(56, 56));
        title->setStyleSheet(QStringLiteral("color: %1;").arg(LayoutPaint::css(colours.textPrimary)));
        hint->setStyleSheet(QStringLiteral("color: %1;").arg(LayoutPaint::css(colours.textSecondary)));
        update();
    };
    // Runs once now so the first paint is already themed; the connection below only fires on later
    // changes.
    restyle();
    connect(&ThemeManager::instance(), &ThemeManager::themeChanged, this, restyle);
}

void ChatsPlaceholderPane::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), appColors(this).pageBackground);
}
