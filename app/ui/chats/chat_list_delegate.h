#pragma once

#include <QDateTime>
#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>
#include <optional>

#include "blocs/chat/typing_map.h"

class ConversationFilterModel;
class GetChatItem;
class QTextLayout;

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
//
// Only the rows on screen are ever painted, and what a row shows is worked out once per
// version of its conversation: the elided name, the laid-out preview and the avatar are
// kept until the conversation, the width or the colours change, so a repaint (hover,
// another row's update, the clock) only draws.
class ChatListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int rowHeight = 68;
    static constexpr int avatarRadius = 22;

    explicit ChatListDelegate(const ConversationFilterModel *model, QObject *parent = nullptr);
    ~ChatListDelegate() override;

    void setContext(ChatListRowContext context) { context_ = std::move(context); }
    const ChatListRowContext &context() const { return context_; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The text under the name: the first attachment's type, else the last message's text.
    static QString previewText(const GetChatItem &conversation);

    // How many rows had their text worked out again (not just drawn), for benchmarks.
    int rowsPrepared() const { return rowsPrepared_; }

private:
    struct Fonts;
    struct PreparedRow;

    Fonts &fontsFor(const QFont &base) const;
    const PreparedRow &prepared(const GetChatItem &conversation, const QStyleOptionViewItem &option, bool typing) const;
    QPixmap &pixmapSlot(const QString &key) const;
    const QPixmap &avatar(const QString &initial, qreal dpr) const;
    // The row's picture in its circle, or none while it loads or when it cannot.
    const QPixmap *pictureAvatar(const QString &url, qreal dpr, const QWidget *view) const;
    const QPixmap &icon(const QString &name, int size, bool rotated, const QColor &colour, qreal dpr) const;
    qreal paintBadge(QPainter &painter, qreal right, qreal centreY, const PreparedRow &row) const;

    const ConversationFilterModel *model_;
    ChatListRowContext context_;

    mutable std::unique_ptr<Fonts> fonts_;
    mutable QHash<qint64, std::shared_ptr<PreparedRow>> rows_;
    mutable QHash<QString, QPixmap> pixmaps_;   // avatars and icons, by what they show
    mutable QHash<QString, QPixmap> pictures_;  // conversation pictures asked for (null: not in, or failed)
    mutable int rowsPrepared_ = 0;
};
