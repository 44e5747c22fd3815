/*
 * Paints the right-hand pane shown while no conversation is open: the page background, a faded
 * chat-bubble icon and a wrapped, translated prompt, the two stacked and centred vertically. It
 * keeps no state. Theme and language changes only schedule a repaint, so the next paintEvent reads
 * the current colours and text.
 */
#include "ui/chats/empty_conversation_placeholder.h"

#include <QEvent>
#include <QPainter>

#include "localization/localizations.h"
#include "themes/material_icons.h"
#include "themes/theme_manager.h"

EmptyConversationPlaceholder::EmptyConversationPlaceholder(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("emptyConversationPlaceholder"));
    // qOverload picks update() with no arguments, which repaints the whole widget.
    connect(&ThemeManager::instance(), &ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
    connect(&Localizations::instance(), &Localizations::changed, this, qOverload<>(&QWidget::update));
}

void EmptyConversationPlaceholder::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColorsExtension &colours = appColors(this);
    painter.fillRect(rect(), colours.pageBackground);
    QColor muted = colours.textMuted;
    QColor faded = muted;
    // The icon takes 45% of the muted colour's alpha: a fully opaque muted colour gives 0.45.
    faded.setAlphaF(muted.alphaF() * 0.45);

    QFont font = this->font();
    font.setPixelSize(16);
    const QString text = ::tr(QStringLiteral("selectConversationToMessage"));
    // Measured with the same 24-pixel side margins and wrap flags as drawText below, so the height
    // reserved matches the lines drawn.
    const QRect textRect =
        QFontMetrics(font).boundingRect(rect().adjusted(24, 0, -24, 0), Qt::AlignHCenter | Qt::TextWordWrap, text);
    // Icon 64, gap 16, then the text. Example: 20-pixel text in a 400-pixel pane gives total 100
    // and top 150.
    const int total = 64 + 16 + textRect.height();
    const int top = (height() - total) / 2;
    MaterialIcons::paint(painter, QRectF((width() - 64) / 2.0, top, 64, 64), QStringLiteral("chat_bubble_outline"),
                         faded);
    painter.setFont(font);
    painter.setPen(muted);
    painter.drawText(QRect(24, top + 64 + 16, width() - 48, textRect.height()), Qt::AlignHCenter | Qt::TextWordWrap,
                     text);
}
