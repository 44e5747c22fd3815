#pragma once

#include <QColor>
#include <QRect>
#include <QSize>

#include "models/chat/get_chat_messages_item.h"

class QPainter;

// One attachment's cell inside a bubble. The attachments feature installs its own
// viewer; until then each attachment shows as a card with its kind and name.
class AttachmentCell {
public:
    virtual ~AttachmentCell() = default;
    virtual QSize sizeFor(const GetChatMessagesItemMedia &media, const GetChatMessagesItem &message, int index,
                          int width) const;
    virtual void paint(QPainter &painter, const QRect &rect, const GetChatMessagesItemMedia &media,
                       const GetChatMessagesItem &message, int index, bool isOwn, const QColor &textColor) const;
    // A click inside the cell; true when handled.
    virtual bool click(const QPoint &, const QRect &, const GetChatMessagesItemMedia &, const GetChatMessagesItem &,
                       int) const {
        return false;
    }
    // A press that starts dragging something inside the cell (a seek thumb); true when it
    // did. The pointer's moves then go to dragTo and its release to endDrag, not click.
    virtual bool beginDrag(const QPoint &, const QRect &, const GetChatMessagesItemMedia &, const GetChatMessagesItem &,
                           int) const {
        return false;
    }
    virtual void dragTo(const QPoint &) const {}
    virtual void endDrag(const QPoint &) const {}
};
