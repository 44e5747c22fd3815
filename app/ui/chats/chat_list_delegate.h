#pragma once

#include <QDateTime>
#include <QFont>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

#include "blocs/chat/typing_map.h"

class ConversationFilterModel;
class GetChatItem;

// What a row needs beyond its conversation: the selection, who is typing, the
// signed-in client (for the delivery status of its own messages) and the time now.
struct ChatListRowContext {
    std::optional<qint64> selectedId;
    TypingMap typing;
    qint64 clientId = 0;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
};

// Paints one conversation row of the list pane: avatar, name with pin and mute marks,
// how long ago the last message came, its delivery status or the typing notice, the
// one-line formatted preview and the unread badge. No widget per row.
class ChatListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int rowHeight = 68;
    static constexpr int avatarRadius = 22;

    explicit ChatListDelegate(const ConversationFilterModel *model, QObject *parent = nullptr);

    void setContext(ChatListRowContext context) { context_ = std::move(context); }
    const ChatListRowContext &context() const { return context_; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The text under the name: the first attachment's type, else the last message's text.
    static QString previewText(const GetChatItem &conversation);

private:
    void paintAvatar(QPainter &painter, const QRectF &rect, const QString &name) const;
    qreal paintBadge(QPainter &painter, qreal right, qreal centreY, qint64 count) const;

    const ConversationFilterModel *model_;
    ChatListRowContext context_;
};
