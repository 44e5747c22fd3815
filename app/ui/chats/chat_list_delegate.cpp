#include "ui/chats/chat_list_delegate.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include "blocs/chat/chat_cubit.h"
#include "themes/material_icons.h"
#include "themes/theme_manager.h"
#include "ui/chats/conversation_filter_model.h"
#include "ui/chats/relative_time.h"
#include "ui/conversation/avatar_initials.h"
#include "ui/conversation/formatting/formatted_message.h"
#include "ui/conversation/message_status_icon.h"

namespace {

constexpr int kPadX = 12;
constexpr int kPadY = 10;
const QColor kGrey(0x9E, 0x9E, 0x9E);

QColor withAlpha(QColor colour, qreal alpha) {
    colour.setAlphaF(colour.alphaF() * alpha);
    return colour;
}

QFont pixelFont(const QFont &base, int pixels, int weight, bool italic = false) {
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(QFont::Weight(weight));
    font.setItalic(italic);
    return font;
}

// Cuts a formatted text to one line of `width`, ending in an ellipsis when it is cut.
void elideFormatted(FormattedText &text, const QFont &font, qreal width) {
    QFontMetricsF metrics(font);
    if (metrics.horizontalAdvance(text.text) <= width) {
        return;
    }
    const QString elided = metrics.elidedText(text.text, Qt::ElideRight, width);
    const int keep = std::max<int>(0, int(elided.size()) - 1);
    text.text = text.text.left(keep) + QChar(0x2026);
    QList<QTextLayout::FormatRange> kept;
    for (QTextLayout::FormatRange range : text.formats) {
        if (range.start >= keep) continue;
        range.length = std::min(range.length, keep - range.start);
        kept.append(range);
    }
    text.formats = kept;
}

void drawFormattedLine(QPainter &painter, const FormattedText &text, const QFont &font, const QPointF &topLeft) {
    QTextLayout layout(text.text, font);
    layout.setFormats(text.formats);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(1e6);
        line.setPosition({0, 0});
    }
    layout.endLayout();
    layout.draw(&painter, topLeft);
}

}  // namespace

ChatListDelegate::ChatListDelegate(const ConversationFilterModel *model, QObject *parent)
    : QStyledItemDelegate(parent), model_(model) {}

QSize ChatListDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const {
    return {option.rect.width(), rowHeight};
}

QString ChatListDelegate::previewText(const GetChatItem &conversation) {
    if (!conversation->lastMessage) {
        return {};
    }
    const GetChatMessagesItem &last = *conversation->lastMessage;
    if (last->media && !last->media->isEmpty()) {
        return last->media->first().type;
    }
    return last->content;
}

void ChatListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    if (!index.isValid() || index.row() >= model_->rowCount()) {
        return;
    }
    const GetChatItem &conversation = model_->conversationAt(index.row());
    const AppColorsExtension &colours = appColors(qobject_cast<const QWidget *>(option.widget));
    const QString name = ChatCubit::getChatName(conversation);
    const bool unread = conversation->unreadCount > 0;
    const bool typing = context_.typing.contains(conversation->id);
    const std::optional<GetChatMessagesItem> &last = conversation->lastMessage;
    const bool own = last && (*last)->senderClientId.has_value();
    const QColor previewColour = typing ? colours.accent : (unread ? colours.textPrimary : colours.textMuted);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF row = option.rect;
    if (context_.selectedId == conversation->id) {
        painter->fillRect(row, withAlpha(colours.accent, 0.12));
    } else if (option.state & QStyle::State_MouseOver) {
        painter->fillRect(row, withAlpha(colours.textPrimary, 0.04));
    }

    const QRectF avatar(row.left() + kPadX, row.center().y() - avatarRadius, 2 * avatarRadius, 2 * avatarRadius);
    paintAvatar(*painter, avatar, name);

    const qreal left = avatar.right() + 12;
    const qreal right = row.right() - kPadX;
    const QFont base = option.font;

    // First line: pin, name, mute, time.
    const QFont nameFont = pixelFont(base, 14, unread ? 700 : 400);
    const QFont timeFont = pixelFont(base, 11, unread ? 600 : 400);
    const qreal firstTop = row.top() + kPadY + 2;
    const qreal firstHeight = 20;
    const qreal firstCentre = firstTop + firstHeight / 2;
    qreal x = left;
    qreal lineRight = right;
    if (last && (*last)->createdAt.isValid()) {
        const QString time = RelativeTime::label((*last)->createdAt, context_.now());
        const qreal width = QFontMetricsF(timeFont).horizontalAdvance(time);
        painter->setFont(timeFont);
        painter->setPen(unread ? colours.accent : colours.textMuted);
        painter->drawText(QRectF(right - width, firstTop, width, firstHeight), Qt::AlignRight | Qt::AlignVCenter,
                          time);
        lineRight = right - width - 4;
    }
    if (conversation->isPinned) {
        painter->save();
        painter->translate(x + 6, firstCentre);
        painter->rotate(0.785 * 180.0 / M_PI);
        MaterialIcons::paint(*painter, QRectF(-6, -6, 12, 12), QStringLiteral("push_pin"), kGrey);
        painter->restore();
        x += 12 + 3;
    }
    const qreal muteWidth = conversation->isMuted ? 13 + 3 : 0;
    QFontMetricsF nameMetrics(nameFont);
    const QString shownName = nameMetrics.elidedText(name, Qt::ElideRight, std::max<qreal>(0, lineRight - x - muteWidth));
    painter->setFont(nameFont);
    painter->setPen(colours.textPrimary);
    painter->drawText(QRectF(x, firstTop, lineRight - x, firstHeight), Qt::AlignLeft | Qt::AlignVCenter, shownName);
    x += nameMetrics.horizontalAdvance(shownName);
    if (conversation->isMuted) {
        MaterialIcons::paint(*painter, QRectF(x + 3, firstCentre - 6.5, 13, 13), QStringLiteral("notifications_off"),
                             kGrey);
    }

    // Second line: status or typing, preview, unread badge.
    const qreal secondTop = firstTop + firstHeight + 3;
    const qreal secondHeight = 18;
    const qreal secondCentre = secondTop + secondHeight / 2;
    x = left;
    qreal previewRight = right;
    if (unread) {
        previewRight = paintBadge(*painter, right, secondCentre, conversation->unreadCount) - 6;
    }
    if (own && !typing) {
        const MessageStatusIcon status(*last, context_.clientId, true, false);
        const int size = status.size();
        status.paint(*painter, QRectF(x, secondCentre - size / 2.0, size, size));
        x += size + 3;
    }
    const qreal previewWidth = std::max<qreal>(0, previewRight - x);
    painter->setClipRect(QRectF(x, secondTop, previewWidth, secondHeight));
    if (typing) {
        const QFont typingFont = pixelFont(base, 12, 400, true);
        painter->setFont(typingFont);
        painter->setPen(previewColour);
        const QString text = QFontMetricsF(typingFont).elidedText(QStringLiteral("Typing\u2026"), Qt::ElideRight,
                                                                  previewWidth);
        painter->drawText(QRectF(x, secondTop, previewWidth, secondHeight), Qt::AlignLeft | Qt::AlignVCenter, text);
    } else {
        const QFont previewFont = pixelFont(base, 12, unread ? 600 : 400);
        FormattedText preview = buildFormattedPreview(previewText(conversation), previewFont, previewColour);
        elideFormatted(preview, previewFont, previewWidth);
        painter->setPen(previewColour);
        const qreal lineHeight = QFontMetricsF(previewFont).height();
        drawFormattedLine(*painter, preview, previewFont, QPointF(x, secondCentre - lineHeight / 2));
    }
    painter->restore();
}

void ChatListDelegate::paintAvatar(QPainter &painter, const QRectF &rect, const QString &name) const {
    const AppColorsExtension &colours = appColors();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colours.accent);
    painter.drawEllipse(rect);
    QFont font = painter.font();
    font.setPixelSize(18);
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.setPen(colours.onAccent);
    painter.drawText(rect, Qt::AlignCenter, AvatarInitials::firstLetter(name));
}

qreal ChatListDelegate::paintBadge(QPainter &painter, qreal right, qreal centreY, qint64 count) const {
    const AppColorsExtension &colours = appColors();
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setWeight(QFont::Bold);
    const QString text = count > 999 ? QStringLiteral("999+") : QString::number(count);
    const qreal width = std::max<qreal>(20, QFontMetricsF(font).horizontalAdvance(text) + 12);
    const QRectF badge(right - width, centreY - 10, width, 20);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colours.accent);
    painter.drawRoundedRect(badge, 10, 10);
    painter.setFont(font);
    painter.setPen(colours.onAccent);
    painter.drawText(badge, Qt::AlignCenter, text);
    return badge.left();
}
