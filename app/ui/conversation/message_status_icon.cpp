/*
 * Computes a delivery glyph once, at construction, from the message's receipt maps and flags, and
 * keeps it; color, iconName and size then derive from that glyph and the two placement flags, and
 * paint hands the name and color to MaterialIcons. glyphFor and isLikelyPending are static, so
 * callers can classify a message without building an icon.
 */
#include "ui/conversation/message_status_icon.h"

#include <QPainter>

#include "themes/material_icons.h"

MessageStatusIcon::MessageStatusIcon(const GetChatMessagesItem &message, qint64 currentClientId, bool inListPane,
                                     bool inBubble)
    : glyph_(glyphFor(message, currentClientId)), inListPane_(inListPane), inBubble_(inBubble) {}

// A text id that parses as a whole decimal number, such as "123", counts as the server's and gives
// false, while "tmp-1" gives true; numeric ids are never pending.
bool MessageStatusIcon::isLikelyPending(const MessageId &id) {
    switch (id.kind()) {
        case MessageId::Kind::number:
            return false;
        case MessageId::Kind::text: {
            bool ok = false;
            id.text().toLongLong(&ok);
            return !ok;
        }
        case MessageId::Kind::null:
        case MessageId::Kind::other:
            return true;
    }
    // Reached only for a kind value outside the enumerators, which is treated as pending.
    return true;
}

MessageStatusIcon::Glyph MessageStatusIcon::glyphFor(const GetChatMessagesItem &message, qint64 currentClientId) {
    const auto &agents = message->agentsReadDeliveredMap;
    const auto &clients = message->clientsReadDeliveredMap;
    // When any receipts exist they decide the glyph, and the message's own isDelivered flag is not
    // consulted.
    if (!agents.isEmpty() || !clients.isEmpty()) {
        // Needs at least one agent receipt, so with only client receipts the read glyph comes from
        // message->isRead alone.
        const bool allAgentsRead =
            !agents.isEmpty() && std::all_of(agents.cbegin(), agents.cend(), [](const auto &r) { return r.isRead; });
        const QString own = QString::number(currentClientId);
        bool allOthersRead = true;
        bool anyDelivered = false;
        for (auto it = clients.cbegin(); it != clients.cend(); ++it) {
            // The viewer's own client receipt is keyed by its id as text and does not block the
            // read state.
            if (it.key() != own && !it->isRead) {
                allOthersRead = false;
            }
            anyDelivered = anyDelivered || it->isDelivered;
        }
        for (const auto &receipt : agents) {
            anyDelivered = anyDelivered || receipt.isDelivered;
        }
        if ((allAgentsRead && allOthersRead) || message->isRead) {
            return Glyph::read;
        }
        return anyDelivered ? Glyph::delivered : Glyph::sent;
    }
    if (message->isRead) {
        return Glyph::read;
    }
    if (message->isDelivered) {
        return Glyph::delivered;
    }
    return isLikelyPending(message->id) ? Glyph::pending : Glyph::sent;
}

QColor MessageStatusIcon::color() const {
    return glyph_ == Glyph::read ? QColor(0x21, 0x96, 0xF3) : QColor(0x9E, 0x9E, 0x9E);
}

QString MessageStatusIcon::iconName() const {
    switch (glyph_) {
        case Glyph::read:
        case Glyph::delivered:
            return QStringLiteral("done_all");
        case Glyph::sent:
            return QStringLiteral("done");
        case Glyph::pending:
            return QStringLiteral("access_time");
    }
    return {};
}

// Pending is 14 px in a bubble or the list pane and 13 px elsewhere; the other glyphs are 17 px in
// a bubble, 16 px in the list pane and 15 px otherwise.
int MessageStatusIcon::size() const {
    if (glyph_ == Glyph::pending) {
        return (inBubble_ || inListPane_) ? 14 : 13;
    }
    return inBubble_ ? 17 : (inListPane_ ? 16 : 15);
}

void MessageStatusIcon::paint(QPainter &painter, const QRectF &rect) const {
    MaterialIcons::paint(painter, rect, iconName(), color());
}
