/*
 * Draws the default attachment cell: a faint rounded card in the text colour, with the media
 * kind's icon and the file name. sizeFor gives images and videos an area of three quarters of the
 * width, capped at 240, and every other kind a 56-pixel row. paint chooses its layout from the
 * cell height alone, so the two methods are linked only through the 80-pixel threshold.
 */
#include "ui/conversation/attachment_cell.h"

#include <QFontMetrics>
#include <QPainter>

#include "themes/material_icons.h"
#include "ui/conversation/message_kind_icon.h"
#include "ui/emoji/whole_emoji.h"

QSize AttachmentCell::sizeFor(const GetChatMessagesItemMedia &media, const GetChatMessagesItem &, int,
                              int width) const {
    const QString type = media.type.toLower();
    if (type == u"image" || type == u"video") {
        // The type is compared in lower case, so "Image" counts too. For example, width 200 gives
        // height 150, while width 400 gives 300, which is capped to 240.
        return {width, std::min(240, width * 3 / 4)};
    }
    return {width, 56};
}

void AttachmentCell::paint(QPainter &painter, const QRect &rect, const GetChatMessagesItemMedia &media,
                           const GetChatMessagesItem &, int, bool, const QColor &textColor) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = textColor;
    fill.setAlphaF(0.08f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect, 8, 8);
    const QString icon = MessageKindIcon::nameForKind(media.type);
    // Images and videos of width 108 or more are over 80 high and get the centred layout; 56-high
    // rows and narrower media get the row layout, with the icon on the left.
    const bool large = rect.height() > 80;
    const int iconSize = large ? 48 : 28;
    const QRect iconRect =
        large ? QRect(rect.center().x() - iconSize / 2, rect.center().y() - iconSize / 2 - 10, iconSize, iconSize)
              : QRect(rect.left() + 12, rect.center().y() - iconSize / 2, iconSize, iconSize);
    QColor iconColor = textColor;
    iconColor.setAlphaF(0.7f);
    MaterialIcons::paint(painter, iconRect, icon, iconColor);
    QFont font = painter.font();
    font.setPixelSize(13);
    painter.setFont(font);
    painter.setPen(textColor);
    // In the row layout the text starts 10 px after the icon and stops 12 px short of the card's
    // right edge, hence the subtraction of 22.
    const QRect textRect =
        large ? QRect(rect.left() + 12, iconRect.bottom() + 8, rect.width() - 24, 20)
              : QRect(iconRect.right() + 10, rect.top(), rect.right() - iconRect.right() - 22, rect.height());
    // An attachment without a name shows its type instead.
    const QString name = media.name.isEmpty() ? media.type : media.name;
    // Cut in the middle, so that the extension shows; each emoji one picture.
    WholeEmoji::FittedText().draw(painter, textRect, (large ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter,
                                  name, Qt::ElideMiddle);
    painter.restore();
}
