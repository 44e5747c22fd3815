#pragma once

#include <QColor>
#include <QString>

#include "models/chat/get_chat_messages_item.h"

class QPainter;
class QRectF;

// The delivery status after the time of an outgoing message: blue double ticks when
// read, grey double ticks when delivered, a grey single tick when sent, and a clock while
// the message still waits for the server's id. Drawn by the bubble and the list pane.
class MessageStatusIcon {
public:
    enum class Glyph { read, delivered, sent, pending };

    MessageStatusIcon(const GetChatMessagesItem &message, qint64 currentClientId, bool inListPane, bool inBubble);

    Glyph glyph() const { return glyph_; }
    QColor color() const;
    QString iconName() const;  // the icon font's name
    int size() const;

    void paint(QPainter &painter, const QRectF &rect) const;

    static Glyph glyphFor(const GetChatMessagesItem &message, qint64 currentClientId);
    // Whether the id is not yet the server's: a text that is not a decimal number, or none.
    static bool isLikelyPending(const MessageId &id);

private:
    Glyph glyph_;
    bool inListPane_;
    bool inBubble_;
};
